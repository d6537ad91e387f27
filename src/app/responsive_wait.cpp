#include "app/responsive_wait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace vantrel::app {

void ResponsiveWait(int ms) {
    if (ms <= 0) return;
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A timer may fire a little early; go round again until the full time has passed.
    while (!deadline.hasExpired()) {
        timer.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        loop.exec();
    }
}

}  // namespace vantrel::app
