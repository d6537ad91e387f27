#pragma once

// 标签7 as the picture work writes it. A scan rewrites the count after every picture address it
// takes, tens of thousands of times in a row on the GUI thread, and nothing can paint the label in
// between; each write still costs a text conversion and a relayout of the label, which doubled
// the time of a large scan. Those writes are therefore held back, and only the last of them
// reaches the label, as soon as control is back in the event loop.

#include <QObject>
#include <QPointer>
#include <string>

class QLabel;

namespace vantrel::app {

class CountLabel {
  public:
    explicit CountLabel(QLabel* label);
    CountLabel(const CountLabel&) = delete;
    CountLabel& operator=(const CountLabel&) = delete;

    // GUI thread. The label shows the text from the next turn of the event loop on, unless a
    // later Post or Write replaces it first.
    void Post(const std::string& text);
    // GUI thread. The label shows the text now; a text posted before is dropped.
    void Write(const std::string& text);

  private:
    void Flush();

    QPointer<QLabel> label_;
    QObject context_;  // owns the queued flush, which dies with this object
    std::string pending_;
    bool hasPending_ = false;
    bool flushQueued_ = false;
};

}  // namespace vantrel::app
