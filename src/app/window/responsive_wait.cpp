#include "app/window/responsive_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <climits>

namespace vantrel::app {
namespace {

// Runs `loop` until the deadline or until `stop` says so. A timer may fire a little early, so the
// loop goes round again until the full time has passed.
template <class Stop>
void RunUntil(QEventLoop& loop, const QDeadlineTimer& deadline, Stop stop) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!stop() && !deadline.hasExpired()) {
        timer.start(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX)));
        loop.exec();
    }
}

}  // namespace

void ResponsiveWait(int ms) {
    if (ms <= 0) return;
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    RunUntil(loop, deadline, [] { return false; });
}

bool WaitGroup::Wait(qint64 ms) {
    if (ended_) return false;
    if (ms <= 0) return true;
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    loops_.push_back(&loop);
    RunUntil(loop, deadline, [this] { return ended_; });
    loops_.erase(std::find(loops_.begin(), loops_.end(), &loop));
    return !ended_;
}

bool WaitGroup::ProcessPendingEvents() {
    if (ended_) return false;
    QCoreApplication::processEvents();
    return !ended_;
}

void WaitGroup::EndAll() {
    ended_ = true;
    for (QEventLoop* loop : loops_) loop->quit();
}

}  // namespace vantrel::app
