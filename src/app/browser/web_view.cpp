/*
 * Implements the embedded browser view, which tracks its own loading and answers page questions
 * synchronously. Connect wires the engine's signals into the view's signals, a cached address and
 * a load phase; each successful load also schedules a preparer script. Every awaited script goes
 * through Run, which waits in a nested event loop up to a time limit and counts itself in busy_,
 * so DisposeLater can put off deletion until no answer is pending. Element look-ups store the
 * element in a registry kept in the isolated application world and hand back a number;
 * serialisation and release name the element by that number.
 */
#include "app/browser/web_view.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>

#include "app/base/logging.h"
#include "app/browser/area_script_data.h"
#include "app/browser/prepare_script_data.h"
#include "app/browser/serialise_script_data.h"
#include "text/text.h"

namespace vantrel::app {
namespace {

// The page's own scripts never see what the view keeps in the page for itself: the handle table
// lives in the application's isolated world, which shares the document but not the globals.
constexpr quint32 kOwnWorld = QWebEngineScript::ApplicationWorld;
// The world the page's own scripts run in; RunScript and Evaluate use it so that user scripts see
// the page's globals.
constexpr quint32 kPageWorld = QWebEngineScript::MainWorld;

// Returns the registry, creating it on first use: byHandle maps a number to its element, and the
// WeakMap handles gives an element its existing number so the same element is not registered
// twice.
const char* const kRegistry =
    "(window.__vantrelElements || (window.__vantrelElements = "
    "{byHandle: new Map(), handles: new WeakMap()}))";

QString JsString(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '"' || u == '\\' || u == '<' || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u%1").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Names shorter than two characters, the empty default among them, count as JavaScript; other
// names are compared in lower case, so "JavaScript1.5" and "JS" pass and "vbscript" does not.
bool IsJavaScript(const std::string& language) {
    if (language.size() < 2) return true;
    const std::string lower = text::AsciiLower(language);
    return lower.rfind("javascript", 0) == 0 || lower == "jscript" || lower == "ecmascript" ||
           lower == "js";
}

}  // namespace

// Notes every request of the page that could change what it shows.
class WebView::RequestWatch : public QWebEngineUrlRequestInterceptor {
  public:
    // The view owns this object through requestWatch_ and detaches it from the page before it is
    // destroyed.
    explicit RequestWatch(WebView& view) : view_(view) {}

    // Favicon, ping, CSP report and prefetch requests are left out; every other request stamps the
    // view's last-request time, which Activity reports.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        switch (info.resourceType()) {
            case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
            case QWebEngineUrlRequestInfo::ResourceTypePing:
            case QWebEngineUrlRequestInfo::ResourceTypeCspReport:
            case QWebEngineUrlRequestInfo::ResourceTypePrefetch:
                return;
            default:
                view_.NoteRequest();
        }
    }

  private:
    WebView& view_;
};

namespace {

// Logs the view's page loads, new-window requests and render process ends to vantrel.browser
// for as long as the view lives.
void LogBrowserEvents(WebView& view) {
    // Each connection has the view as its context object, so the lambdas, which capture the view
    // by reference, are disconnected when the view is destroyed.
    QObject::connect(
        view.page(), &QWebEnginePage::loadingChanged, &view,
        [&view](const QWebEngineLoadingInfo& info) {
            const QString url = info.url().toString(QUrl::FullyEncoded);
            const void* id = &view;
            switch (info.status()) {
                case QWebEngineLoadingInfo::LoadStartedStatus:
                    qCDebug(logBrowser).noquote() << "view" << id << "load started:" << url;
                    break;
                case QWebEngineLoadingInfo::LoadSucceededStatus:
                    qCDebug(logBrowser).noquote() << "view" << id << "load done:" << url;
                    break;
                case QWebEngineLoadingInfo::LoadStoppedStatus:
                    qCDebug(logBrowser).noquote() << "view" << id << "load stopped:" << url;
                    break;
                case QWebEngineLoadingInfo::LoadFailedStatus:
                    qCDebug(logBrowser).noquote()
                        << "view" << id << "load failed:" << url << "-" << info.errorString() << "("
                        << info.errorCode() << ")";
                    break;
            }
        });
    QObject::connect(&view, &WebView::NewWindowRequested, &view,
                     [](WebView* source, NewWindowSlot*) {
                         qCDebug(logBrowser).noquote()
                             << static_cast<const void*>(source) << "asks for a new window from"
                             << source->url().toString(QUrl::FullyEncoded);
                     });
    QObject::connect(view.page(), &QWebEnginePage::renderProcessTerminated, &view,
                     [&view](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                         qCDebug(logBrowser).noquote()
                             << static_cast<const void*>(&view) << "render process ended, status"
                             << int(status) << "exit code" << code;
                     });
}

}  // namespace

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    Connect();
}

// A null profile falls back to the engine's default profile.
WebView::WebView(QWebEngineProfile* profile, QWidget* parent)
    : QWebEngineView(profile != nullptr ? profile : QWebEngineProfile::defaultProfile(), parent) {
    Connect();
}

void WebView::Connect() {
    // Pages may open windows of their own, as in an ordinary browser; they become new tabs.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    connect(this, &QWebEngineView::titleChanged, this,
            [this](const QString& title) { emit TitleChanged(this, title); });
    connect(page(), &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { emit StatusTextChanged(this, url); });
    connect(this, &QWebEngineView::loadStarted, this, [this] { hasDocument_ = true; });
    // The page holds only a raw pointer to the interceptor; ownership stays with the view.
    requestWatch_ = std::make_unique<RequestWatch>(*this);
    page()->setUrlRequestInterceptor(requestWatch_.get());
    connect(page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) { OnLoadingChanged(info.status()); });
    // Keeps a copy of the address under the mutex, so CurrentAddress called from other threads can
    // answer without touching the widget.
    connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        if (!url.isEmpty()) hasDocument_ = true;
        const std::lock_guard<std::mutex> lock(addressMutex_);
        address_ = url.toString(QUrl::FullyEncoded).toStdString();
    });
    LogBrowserEvents(*this);
}

// Clears the interceptor first, so the page is not left pointing at requestWatch_ when that member
// is destroyed.
WebView::~WebView() {
    page()->setUrlRequestInterceptor(nullptr);
}

bool WebView::HasDocument() const {
    return hasDocument_ || !url().isEmpty();
}

// The phase and the request time change even for an empty or invalid address, which then loads
// nothing and leaves the phase at Requested.
void WebView::Navigate(const std::string& url) {
    // From here the page shown is no longer the one asked for, until a load says otherwise; an
    // address that opens nothing leaves it so.
    loadPhase_ = LoadPhase::Requested;
    NoteRequest();
    if (url.empty()) return;
    const QUrl target = QUrl::fromUserInput(QString::fromStdString(url));
    if (!target.isValid()) return;
    load(target);
}

void WebView::NoteRequest() {
    lastRequestMs_.store(MonotonicMs());
}

// Requested comes only from Navigate, Loading from a load start, and Loaded or Failed only from
// Loading. After Navigate, a late success of the previous page finds Requested and is ignored; the
// new page's start then sets Loading.
void WebView::OnLoadingChanged(int status) {
    switch (status) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            loadPhase_ = LoadPhase::Loading;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            // The end of an earlier load, arriving after a new page was asked for, is not the end
            // of the new one.
            if (loadPhase_ == LoadPhase::Loading) {
                loadPhase_ = LoadPhase::Loaded;
                // The quiet starts no earlier than the load's end: the page's own scripts run
                // their load handlers and short timers from then on. On a busy machine the end
                // is seen well after the last request, and counting from that request would
                // take the page before those scripts have had a moment.
                NoteRequest();
                PrepareLater();
            }
            break;
        default:
            // Stopped and failed loads end only a load that had started.
            if (loadPhase_ == LoadPhase::Loading) loadPhase_ = LoadPhase::Failed;
            break;
    }
}

// loadCount_ numbers the successful loads; a timer whose number is no longer the latest does
// nothing, so two quick loads run the preparer at most once.
void WebView::PrepareLater() {
    // A moment after the load, so the page's own load handlers go first; skipped when an
    // operation of ours is already waiting on the page (a crawl that captures at once), or when
    // another page has been asked for meanwhile.
    const int load = ++loadCount_;
    QTimer::singleShot(kPrepareDelayMs, this, [this, load] {
        if (load != loadCount_ || busy_ > 0 || loadPhase_ != LoadPhase::Loaded) return;
        // Built once and shared by every view.
        static const QString preparer = QString::fromUtf8(kPrepareScriptText);
        // Runs as e.g. "(preparer)(20000,300000)"; the answer is not awaited and does not count in
        // busy_.
        page()->runJavaScript(QStringLiteral("(%1)(%2,%3)")
                                  .arg(preparer, QString::number(kPrepareMinimumElements),
                                       QString::number(kPrepareObjects)),
                              kOwnWorld, [](const QVariant&) {});
    });
}

PageActivity WebView::Activity() const {
    return {loadPhase_, lastRequestMs_.load()};
}

// url() is read only on the view's own thread, where the cache is also refreshed; any other thread
// gets the address last stored by urlChanged or by this method.
std::string WebView::CurrentAddress() {
    if (QThread::currentThread() != thread()) {
        const std::lock_guard<std::mutex> lock(addressMutex_);
        return address_;
    }
    std::string address = url().toString(QUrl::FullyEncoded).toStdString();
    const std::lock_guard<std::mutex> lock(addressMutex_);
    address_ = address;
    return address;
}

// Scripts in other languages are dropped without a word.
void WebView::RunScript(const std::string& code, const std::string& language) {
    if (!IsJavaScript(language)) return;
    Run(QString::fromStdString(code), kPageWorld);
}

QVariant WebView::Evaluate(const QString& script) {
    return Run(script, kPageWorld);
}

// Without a document the script is not run and the value is invalid.
QVariant WebView::Run(const QString& script, quint32 world, int limitMs) {
    if (!HasDocument()) return {};
    struct Answer {
        bool done = false;
        QVariant value;
        QPointer<QEventLoop> loop;
    };
    // The answer is shared with the callback because the callback can arrive after Run has
    // returned on a timeout.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    QPointer<WebView> self(this);
    // While busy_ is above zero, DisposeLater only marks the view for deletion.
    ++busy_;
    page()->runJavaScript(script, world, [answer](const QVariant& value) {
        answer->done = true;
        answer->value = value;
        if (answer->loop) answer->loop->quit();
    });
    // An answer delivered during runJavaScript itself needs no wait.
    if (!answer->done) {
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        // A negative limit means the quick limit, as set by SetScriptTimeLimits.
        limit.start(limitMs < 0 ? quickLimitMs_ : limitMs);
        // Input waits until the answer is in: a click here could close this very tab.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // A callback arriving later still records its value but finds no loop to quit.
    answer->loop = nullptr;
    // If the view was destroyed while the loop ran, its members are no longer touched.
    if (!self) return answer->value;
    // A timed-out call returns an invalid value and is counted in unanswered_.
    if (!answer->done) {
        ++unanswered_;
        qCDebug(logBrowser).noquote()
            << "view" << static_cast<const void*>(this) << "got no answer from its page in time";
    }
    // Nested calls each count in busy_; only the outermost to finish deletes a view that
    // DisposeLater marked.
    if (--busy_ == 0 && disposePending_) deleteLater();
    return answer->value;
}

// The finder is a JavaScript expression; anything that is not an Element yields 0. A number is
// drawn for every call, so a second look-up of an already registered element returns its first
// number while nextHandle_ still advances, e.g. 1 again with the next fresh number 3. With no
// answer, kNoElement is returned.
picking::ElementHandle WebView::Register(const QString& finder) {
    const picking::ElementHandle fresh = nextHandle_++;
    const QString script =
        QStringLiteral(
            "(function(){var e=%1;if(!(e instanceof Element))return 0;var r=%2;"
            "var h=r.handles.get(e);if(h)return h;r.handles.set(e,%3);r.byHandle.set(%3,e);"
            "return %3;})()")
            .arg(finder, QLatin1String(kRegistry), QString::number(fresh));
    bool ok = false;
    const int handle = Run(script, kOwnWorld).toInt(&ok);
    return ok ? handle : picking::kNoElement;
}

// The id is quoted by JsString, so its characters cannot end the literal.
picking::ElementHandle WebView::ElementById(const std::string& id) {
    return Register(
        QStringLiteral("document.getElementById(%1)").arg(JsString(QString::fromStdString(id))));
}

picking::ElementHandle WebView::ElementAtPoint(int x, int y) {
    return Register(QStringLiteral("document.elementFromPoint(%1,%2)").arg(x).arg(y));
}

std::string WebView::OuterHtml(picking::ElementHandle element) {
    return Serialise(element, true);
}

std::string WebView::InnerHtml(picking::ElementHandle element) {
    return Serialise(element, false);
}

// Released or unknown numbers reach the serialiser as null. Real picture addresses apply to outer
// HTML only. A Uint8Array answer arrives as a QByteArray and is taken as bytes; a string is taken
// as text, and anything else, a timeout included, gives empty text.
std::string WebView::Serialise(picking::ElementHandle element, bool outer) {
    if (element == picking::kNoElement) return {};
    static const QString serialiser = QString::fromUtf8(kSerialiseScriptText);
    const char* method = "one-pass";
    if (serialise_.method == SerialiseSettings::Method::Copy) method = "copy";
    if (serialise_.method == SerialiseSettings::Method::OnePassOnly) method = "one-pass-only";
    const bool real = outer && serialise_.realPictureAddresses;
    const QString script =
        QStringLiteral(
            "(function(){var r=window.__vantrelElements;var e=r&&r.byHandle.get(%1);"
            "return (%2)(e||null,%3,%4,'%5');})()")
            .arg(QString::number(element), serialiser,
                 outer ? QStringLiteral("true") : QStringLiteral("false"),
                 real ? QStringLiteral("true") : QStringLiteral("false"), QLatin1String(method));
    const QVariant value = Run(script, kOwnWorld, areaLimitMs_);
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().toStdString();
    return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
}

// Three awaited calls share window.__vantrelFoundNow in the application world: the find stores the
// result and answers its count, the element is registered through the registry, then the text is
// fetched as bytes. A last call reads the links and clears the stored result; a count of zero or
// no answer returns an empty result at once.
picking::FoundArea WebView::FindArea(picking::AreaKind kind) {
    static const QString finder = QString::fromUtf8(kAreaScriptText);
    static const QString serialiser = QString::fromUtf8(kSerialiseScriptText);
    const char* name = "pictures";
    if (kind == picking::AreaKind::Cards) name = "cards";
    if (kind == picking::AreaKind::Content) name = "content";
    // The finding and the text stay in the page until the next finding; the element is handed
    // over through the registry as any looked-up element is.
    const QString script =
        QStringLiteral(
            "(function(){var f=(%1).find('%2',%3,%4);window.__vantrelFoundNow=f;"
            "return f?f.count:0;})()")
            .arg(finder, QLatin1String(name),
                 serialise_.realPictureAddresses ? QStringLiteral("true") : QStringLiteral("false"),
                 serialiser);
    picking::FoundArea found;
    bool ok = false;
    const qlonglong count = Run(script, kOwnWorld, areaLimitMs_).toLongLong(&ok);
    if (!ok || count <= 0) return found;
    found.items = static_cast<std::size_t>(count);
    found.element =
        Register(QStringLiteral("(window.__vantrelFoundNow&&window.__vantrelFoundNow.element)"));
    const QVariant html = Run(QStringLiteral("(function(){var f=window.__vantrelFoundNow;"
                                             "var t=f?f.text:'';"
                                             "return t instanceof Uint8Array?t:"
                                             "new TextEncoder().encode(t);})()"),
                              kOwnWorld, areaLimitMs_);
    if (html.typeId() == QMetaType::QByteArray) found.html = html.toByteArray().toStdString();
    const QStringList linked =
        Run(QStringLiteral("(function(){var f=window.__vantrelFoundNow;"
                           "window.__vantrelFoundNow=null;"
                           "return f&&f.linked&&f.linked.length?f.linked.concat([f.beside||'']):[];"
                           "})()"),
            kOwnWorld)
            .toStringList();
    // The pairs of link and caption, then the text scanned beside the links' pictures.
    if (linked.size() % 2 == 1) found.besideLinked = linked.back().toStdString();
    for (qsizetype i = 0; i + 1 < linked.size(); i += 2) {
        found.linked.push_back({linked[i].toStdString(), linked[i + 1].toStdString()});
    }
    return found;
}

// Any answer that is not a string, a timeout included, gives an empty address.
std::string WebView::NextPageAddress() {
    static const QString finder = QString::fromUtf8(kAreaScriptText);
    const QVariant next = Run(QStringLiteral("(%1).next(null)").arg(finder), kOwnWorld);
    return next.typeId() == QMetaType::QString ? next.toString().toStdString() : std::string();
}

// No answer reads as false.
bool WebView::LoadsMoreByButton() {
    static const QString finder = QString::fromUtf8(kAreaScriptText);
    return Run(QStringLiteral("(%1).loadsMore()").arg(finder), kOwnWorld).toBool();
}

// Not awaited and not counted in busy_; a later script of this view in the same world runs after
// it, so it already finds the number removed.
void WebView::ReleaseElement(picking::ElementHandle element) {
    if (element == picking::kNoElement || !HasDocument()) return;
    // Nothing to wait for: a later script of this view runs after it.
    page()->runJavaScript(
        QStringLiteral("(function(){var r=window.__vantrelElements;if(!r)return;"
                       "var e=r.byHandle.get(%1);if(!e)return;r.byHandle.delete(%1);"
                       "r.handles.delete(e);})()")
            .arg(element),
        kOwnWorld);
}

void WebView::GoBack() {
    if (history()->canGoBack()) back();
}

void WebView::GoForward() {
    if (history()->canGoForward()) forward();
}

void WebView::Refresh() {
    if (HasDocument()) reload();
}

void WebView::HandOverInto(NewWindowSlot& slot) {
    slot.view = this;
}

// Cuts the view's three signals from all receivers, so no window code hears from it again, and
// defers deletion while an operation still waits.
void WebView::DisposeLater() {
    hide();
    disconnect(this, &WebView::NewWindowRequested, nullptr, nullptr);
    disconnect(this, &WebView::StatusTextChanged, nullptr, nullptr);
    disconnect(this, &WebView::TitleChanged, nullptr, nullptr);
    if (busy_ > 0) {
        disposePending_ = true;
    } else {
        deleteLater();
    }
}

// The receiver of NewWindowRequested fills the slot synchronously; returning null, for an empty
// slot or a view destroyed meanwhile, refuses the window.
QWebEngineView* WebView::createWindow(QWebEnginePage::WebWindowType) {
    NewWindowSlot slot;
    emit NewWindowRequested(this, &slot);
    return slot.view.data();
}

}  // namespace vantrel::app
