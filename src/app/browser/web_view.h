#pragma once

// The embedded browser: a QWebEngineView that also offers the synchronous page operations the
// picking logic works with. Script answers are awaited in a local event loop with a time limit,
// so every operation returns its result directly.

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWebEngineView>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/page_settle.h"
#include "picking/page_view.h"

namespace vantrel::app {

class WebView;

// Where the receiver of a new-window request puts the view that is to open the new window.
// Left empty, the request is refused.
struct NewWindowSlot {
    QPointer<WebView> view;
};

// How the view serialises an element for the capture.
struct SerialiseSettings {
    // Each picture's src is the address the page really shows (largest srcset candidate, lazy
    // loaders' data- attributes, currentSrc), CSS background pictures come as extra <img>, and
    // no data: address is written as a src. Outer HTML only. The option "取真实图片地址".
    bool realPictureAddresses = false;

    enum class Method {
        OnePass,      // one pass over the engine's serialisation, a copy where it cannot map
        Copy,         // always from a copy of the element (slower; what OnePass must equal)
        OnePassOnly,  // no copy: empty text where the pass cannot map (for tests)
    };
    Method method = Method::OnePass;
};

class WebView : public QWebEngineView, public picking::PageView {
    Q_OBJECT

  public:
    explicit WebView(QWidget* parent = nullptr);
    // A view whose pages use this profile; null: the engine's default profile, which keeps
    // nothing after the program ends.
    explicit WebView(QWebEngineProfile* profile, QWidget* parent = nullptr);
    ~WebView() override;

    // An empty address changes nothing. A text without a scheme gets the engine's usual fix-up
    // ("example.com" opens http://example.com).
    void Navigate(const std::string& url) override;
    // The address of the page shown, percent-encoded; empty before the first navigation. Safe to
    // call from any thread (other threads get the last address the GUI thread saw).
    std::string CurrentAddress() override;
    std::string Title() override { return title().toStdString(); }
    void RunScript(const std::string& code, const std::string& language = "") override;
    picking::ElementHandle ElementById(const std::string& id) override;
    // (x, y) in the view's client coordinates.
    picking::ElementHandle ElementAtPoint(int x, int y) override;
    // The element's HTML as the engine serialises it; the live page is never touched. Every src
    // and href that the engine resolves is written as the absolute address it resolves to
    // (against the page's own address or <base>), not as the page wrote it, and "<" and ">"
    // inside attribute values are escaped. The text comes out of the engine as UTF-8 bytes; see
    // serialise_script.js.
    std::string OuterHtml(picking::ElementHandle element) override;
    std::string InnerHtml(picking::ElementHandle element) override;
    // A released handle names nothing any more; the element is no longer kept for it.
    void ReleaseElement(picking::ElementHandle element) override;

    // The area found from the rendered page, outlined there; its HTML is serialised as
    // OuterHtml would (the real picture addresses follow the settings).
    picking::FoundArea FindArea(picking::AreaKind kind) override;
    std::string NextPageAddress() override;
    bool LoadsMoreByButton() override;

    void SetSerialiseSettings(const SerialiseSettings& settings) { serialise_ = settings; }

    std::size_t UnansweredCalls() override { return unanswered_; }
    // How long an operation waits for the page's answer, in milliseconds: a quick one (a look-up,
    // a script of the user) and one that goes through an area (serialising it, finding it), whose
    // time grows with the page. Tests shorten them.
    void SetScriptTimeLimits(int quickMs, int areaMs) {
        quickLimitMs_ = quickMs;
        areaLimitMs_ = areaMs;
    }

    // The loading of the page shown: where it stands and when it last asked the network for
    // something (favicons and reports left out: they never change the page).
    PageActivity Activity() const;

    void GoBack();
    void GoForward();
    void Refresh();

    // The new-window hand-over: whatever the slot held is dropped and this view takes its place.
    void HandOverInto(NewWindowSlot& slot);

    // Runs JavaScript in the page's own world and returns its value (an invalid QVariant without a
    // page, on a script error or when no answer comes within the script time limit).
    QVariant Evaluate(const QString& script);

    // Hides the view and deletes it once no operation of it is waiting for an answer.
    void DisposeLater();

    // True once the view has been navigated or given content.
    bool HasDocument() const;

  signals:
    // A page asks for a new window. A receiver fills the slot (directly connected).
    void NewWindowRequested(vantrel::app::WebView* source, vantrel::app::NewWindowSlot* slot);
    // The status text: the address of the link under the pointer, empty when it leaves.
    void StatusTextChanged(vantrel::app::WebView* source, const QString& text);
    void TitleChanged(vantrel::app::WebView* source, const QString& title);

  protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

  private:
    // A quick operation waits this long for the page. A page whose own scripts keep it busy
    // longer does not hold the window.
    static constexpr int kQuickScriptLimitMs = 5000;
    // An area of a hundred thousand pictures takes a few seconds on a busy machine; the wait
    // leaves it ample room, yet ends for a page that hangs.
    static constexpr int kAreaScriptLimitMs = 20000;

    // A big page is readied for the capture while the user looks at it (prepare_script.js):
    // this long after its load, when it holds at least this many elements, by holding this many
    // small values for a moment.
    static constexpr int kPrepareDelayMs = 300;
    static constexpr int kPrepareMinimumElements = 20000;
    static constexpr int kPrepareObjects = 300000;

    void Connect();
    void PrepareLater();

    class RequestWatch;

    void NoteRequest();
    void OnLoadingChanged(int status);
    // Runs a script in the given world and waits for its value, at most limitMs (the quick limit
    // when negative); a call left unanswered is counted.
    QVariant Run(const QString& script, quint32 world, int limitMs = -1);
    std::string Serialise(picking::ElementHandle element, bool outer);
    picking::ElementHandle Register(const QString& finder);

    int busy_ = 0;
    int loadCount_ = 0;
    int quickLimitMs_ = kQuickScriptLimitMs;
    int areaLimitMs_ = kAreaScriptLimitMs;
    std::size_t unanswered_ = 0;
    bool hasDocument_ = false;
    bool disposePending_ = false;
    picking::ElementHandle nextHandle_ = 1;
    SerialiseSettings serialise_;
    LoadPhase loadPhase_ = LoadPhase::None;
    std::atomic<std::int64_t> lastRequestMs_{0};
    std::unique_ptr<RequestWatch> requestWatch_;
    mutable std::mutex addressMutex_;
    std::string address_;
};

}  // namespace vantrel::app
