#pragma once

// 标签7 as the picture work writes it. A scan rewrites the count after every picture address it
// takes, tens of thousands of times in a row on the GUI thread, and nothing can paint the label in
// between; each write still costs a text conversion and a relayout of the label, which doubled
// the time of a large scan. Those writes are therefore held back, and only the last of them
// reaches the label, as soon as control is back in the event loop.

#include <QObject>
#include <QPointer>

#include "pictures/picture_list.h"

class QLabel;

namespace vantrel::app {

class CountLabel {
  public:
    explicit CountLabel(QLabel* label);
    CountLabel(const CountLabel&) = delete;
    CountLabel& operator=(const CountLabel&) = delete;

    // GUI thread. The label shows the counts from the next turn of the event loop on, unless a
    // later Post or Write replaces them first.
    void Post(pictures::PictureCounts counts);
    // GUI thread. The label shows the counts now; counts posted before are dropped.
    void Write(pictures::PictureCounts counts);

  private:
    void Flush();

    QPointer<QLabel> label_;
    QObject context_;  // owns the queued flush, which dies with this object
    pictures::PictureCounts pending_;
    bool hasPending_ = false;
    bool flushQueued_ = false;
};

}  // namespace vantrel::app
