// The main window tells the desktop about its long jobs (option "完成时通知"): a notice when a
// download or a crawl ends in the background, and the progress of a download on the launcher.

#include <QProgressBar>

#include "app/base/language.h"
#include "app/window/desktop_notice.h"
#include "app/window/main_window.h"

namespace vantrel::app {

DesktopNotice* MainWindow::Notice() {
    if (!notice_) {
        notice_ = std::make_unique<DesktopNotice>(noticeBus_);
        // A click on the notice brings the window back.
        connect(notice_.get(), &DesktopNotice::Clicked, this, [this] { OpenHandedAddresses({}); });
    }
    return notice_.get();
}

void MainWindow::ConnectNotices() {
    QProgressBar* bar = controls_.进度条1;
    connect(bar, &QProgressBar::valueChanged, this, [this, bar](int value) {
        if (!options_->Get(BoolKey("完成时通知")) || bar->maximum() <= 0) return;
        Notice()->SetLauncherProgress(static_cast<double>(value) / bar->maximum());
    });
}

void MainWindow::NoteJobEnded(qint64 elapsedMs, const QString& summary) {
    if (IsClosing() || !options_->Get(BoolKey("完成时通知"))) return;
    if (elapsedMs <= kLongJobMs || isActiveWindow()) return;
    Notice()->Notify(Texts::tr("Vantrel图片批量下载 v1.0"), summary);
}

void MainWindow::NoteDownloadRunEnded(std::size_t saved, std::size_t failed) {
    if (notice_) notice_->SetLauncherProgress(std::nullopt);
    NoteJobEnded(downloadClock_.isValid() ? downloadClock_.elapsed() : 0,
                 Texts::tr("下载完成：成功 %1 张，失败 %2 张").arg(saved).arg(failed));
}

}  // namespace vantrel::app
