#include "app/program/exit_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <array>
#include <cerrno>
#include <csignal>

namespace vantrel::app {

namespace {

// A signal handler may do next to nothing: it writes one byte, and the GUI thread, woken by
// the other end, does the close.
int gWakeFd = -1;

void OnExitSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // Full or gone: a close is on its way already, or nothing can be done.
    [[maybe_unused]] const ssize_t ignored = ::write(gWakeFd, &byte, 1);
    errno = saved;
}

}  // namespace

void CloseOnExitSignals(QWidget* window) {
    if (gWakeFd >= 0) return;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return;
    gWakeFd = ends[0];
    auto* notifier = new QSocketNotifier(ends[1], QSocketNotifier::Read, window);
    const QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target, fd = ends[1]] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        if (target) target->close();
    });

    struct sigaction action {};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : std::array{SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

}  // namespace vantrel::app
