/*
 * Coalesces count updates for a label. Post keeps only the latest counts and queues at most one
 * flush on the event loop. Write shows counts at once and clears the pending ones, so a flush that
 * is already queued finds nothing to write.
 */
#include "app/window/count_label.h"

#include <QLabel>
#include <QString>

#include "app/window/core_texts.h"

namespace vantrel::app {

CountLabel::CountLabel(QLabel* label) : label_(label) {}

void CountLabel::Post(pictures::PictureCounts counts) {
    pending_ = counts;
    hasPending_ = true;
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        &context_, [this] { Flush(); }, Qt::QueuedConnection);
}

void CountLabel::Write(pictures::PictureCounts counts) {
    hasPending_ = false;
    if (label_) label_->setText(PictureCountLabel(counts));
}

void CountLabel::Flush() {
    flushQueued_ = false;
    if (!hasPending_) return;
    Write(pending_);
}

}  // namespace vantrel::app
