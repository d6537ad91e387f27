#pragma once

// What the adapters of window_adapters.h reach of the window. MainWindow is the one window that
// implements it; the adapters see this and never the class itself, so the window can make them
// without the two depending on each other.

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <functional>
#include <string>

#include "app/core/options.h"
#include "app/window/responsive_wait.h"
#include "app/window/window_controls.h"
#include "download/picture_request.h"

class QLineEdit;
class QWidget;

namespace vantrel::app {

class WebView;

class AdaptedWindow {
  public:
    // Every control of the window definition, by its name there.
    virtual const WindowControls& Controls() const = 0;
    // The web view of the selected tab, and the one that opens content pages.
    virtual WebView* ActiveBrowser() const = 0;
    virtual WebView* ContentBrowser() const = 0;
    virtual StatusBar* Status() const = 0;
    // The options of img.ini section "选项"; answers from any thread.
    virtual Options& OptionStore() = 0;

    // Sets a box's text and raises its text-changed handling even when the text stays the same.
    virtual void SetTextRaisingChange(QLineEdit* box, const QString& text) = 0;
    // Shows or hides a control. A control that the layout has hidden for lack of room (width or
    // height 0 or less) takes the new state once a layout gives it room again. Plain show() and
    // hide() work as well while a control has room.
    static void SetShown(QWidget* control, bool shown);

    // Waits and the message return false once the window is closing.
    virtual WaitGroup& Waits() = 0;
    // The wait for a page just asked of `view`, given the page-open time: all of it, or with
    // "网页载入完即取" until the page has loaded and its network is quiet, whichever comes
    // first.
    virtual bool WaitForPageOpen(WebView* view, qint64 ms) = 0;
    virtual bool ShowInfoMessage(const QString& title, const QString& text) = 0;
    virtual void StartPictureViewRefresh() = 0;

    // Any thread: the values a download run reads, as the GUI thread last published them.
    virtual std::string PublishedDelayText() const = 0;
    virtual std::string PublishedPageAddress() const = 0;
    // Any thread: runs `call` on the GUI thread later; dropped when the window is gone by then.
    virtual void PostToGui(std::function<void()> call) = 0;
    // Any thread: what a picture's request says about where it comes from, under the options now.
    virtual download::RequestIdentity PictureRequestIdentity() const = 0;
    // GUI thread.
    virtual void NoteDownloadRunEnded(std::size_t saved, std::size_t failed) = 0;
    virtual void OpenFolder(const QString& folder) = 0;

  protected:
    ~AdaptedWindow() = default;
};

}  // namespace vantrel::app
