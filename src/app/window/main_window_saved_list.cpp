// The pending pictures kept across a restart, with the option "启动时恢复待下载图片": read once
// at start, written at most about once a second while the list changes (pictures found, marked
// downloaded or removed) and when the window closes. With the option off nothing is read or
// written.

#include <QTimer>

#include "app/base/language.h"
#include "app/core/saved_list.h"
#include "app/window/main_window.h"
#include "pictures/picture_facts.h"
#include "pictures/picture_list.h"

namespace vantrel::app {

namespace {

constexpr int kSaveIntervalMs = 1000;

}  // namespace

void MainWindow::RestorePendingPictures() {
    pendingSaveTimer_ = new QTimer(this);
    pendingSaveTimer_->setSingleShot(true);
    pendingSaveTimer_->setInterval(kSaveIntervalMs);
    connect(pendingSaveTimer_, &QTimer::timeout, this, &MainWindow::StorePendingPictures);

    if (!options_->Get(BoolKey("启动时恢复待下载图片"))) return;
    const SavedListContent saved = LoadSavedList(savedListPath_);
    if (saved.status == SavedListStatus::Damaged) {
        Status()->SetPartText(1, saved.setAside.empty()
                                     ? Texts::tr("待下载列表已损坏，无法移开；列表从空开始")
                                     : Texts::tr("待下载列表已损坏，已移到 %1；列表从空开始")
                                           .arg(QString::fromStdString(saved.setAside)));
        return;
    }
    // Facts learnt before the restart are held to the limits as a capture's are; the list
    // written next leaves the dropped ones out.
    const pictures::SizeLimits limits = Limits();
    std::size_t dropped = 0;
    for (const SavedPicture& picture : saved.pictures) {
        if (picture.facts.settled && BelowLimits(picture.facts, limits)) {
            ++dropped;
            continue;
        }
        pictures_->AppendPicture(picture.address, picture.caption, picture.page, picture.pageTitle);
        if (picture.facts.settled) pictures_->SetFacts(picture.address, picture.facts);
    }
    if (dropped > 0) {
        droppedBySize_ += dropped;
        ShowDroppedBySize();
        SchedulePendingSave();
    } else if (!saved.pictures.empty()) {
        pictures_->UpdatePictureCount();
        StartPictureViewRefresh();
    }
}

void MainWindow::SchedulePendingSave() {
    // A burst of changes is written once, at the end of the interval that it started.
    if (pendingSaveTimer_ && !pendingSaveTimer_->isActive() &&
        options_->Get(BoolKey("启动时恢复待下载图片"))) {
        pendingSaveTimer_->start();
    }
}

void MainWindow::StorePendingPictures() {
    if (pendingSaveTimer_) pendingSaveTimer_->stop();
    if (!pictures_ || !options_->Get(BoolKey("启动时恢复待下载图片"))) return;
    std::vector<SavedPicture> pending;
    for (pictures::PictureRecord& record : pictures_->Snapshot()) {
        if (!record.downloaded) {
            pending.push_back({std::move(record.address), std::move(record.caption),
                               std::move(record.page), std::move(record.pageTitle), record.facts});
        }
    }
    StoreSavedList(savedListPath_, pending);
}

}  // namespace vantrel::app
