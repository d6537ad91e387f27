# Sourced by the benchmark scripts: a throw-away nginx on a free loopback port serving
# "$work/www". Before sourcing, set `work` (a fresh temporary folder) and `probe_path` (a file
# under www to ask for, such as "/p/0001.jpg"). Afterwards `port` holds the port; the server is
# stopped and "$work" removed when the script exits.

nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
nginx_pid=""
cleanup() {
    if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/nginx/logs" "$work/nginx/tmp"

user_line=""
[ "$(id -u)" = 0 ] && user_line="user root;"
write_nginx_config() {
    cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 256; }
http {
    access_log off;
    keepalive_requests 100000;
    keepalive_timeout 60s;
    sendfile on;
    default_type image/jpeg;
    client_body_temp_path $work/nginx/tmp;
    proxy_temp_path $work/nginx/tmp;
    server {
        listen 127.0.0.1:$1;
        root $work/www;
    }
}
CONF
}

# Starts nginx on random high ports until one binds and answers for $probe_path.
start_local_nginx() {
    chmod -R a+rX "$work"
    port=""
    for _ in $(seq 1 20); do
        local candidate=$((20000 + RANDOM % 40000))
        write_nginx_config "$candidate"
        "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>/dev/null &
        nginx_pid=$!
        for _ in $(seq 1 100); do
            if curl -sf -o /dev/null "http://127.0.0.1:$candidate$probe_path"; then
                port=$candidate
                break
            fi
            kill -0 "$nginx_pid" 2>/dev/null || break
            sleep 0.05
        done
        [ -n "$port" ] && return 0
        kill "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=""
    done
    echo "nginx did not start" >&2
    exit 2
}
