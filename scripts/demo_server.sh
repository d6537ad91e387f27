# Sourced by the scripts that use the demo gallery. `start_demo_server SERVER ADDRESS_FILE` starts
# the gallery's server in the background and waits for it to print its first list page: then
# `server_pid` is the server's process and `address` that page's address. Says so and returns
# non-zero when the server did not start. Stopping the server is the caller's part.
start_demo_server() {
  "$1" > "$2" &
  server_pid=$!
  address=
  for _ in $(seq 100); do
    address=$(head -n 1 "$2")
    [ -n "$address" ] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "The demo server did not start." >&2
  return 1
}
