#include "app/web_view.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <memory>

#include "app/logging.h"
#include "text/text.h"

namespace vantrel::app {
namespace {

// The page's own scripts never see what the view keeps in the page for itself: the handle table
// lives in the application's isolated world, which shares the document but not the globals.
constexpr quint32 kOwnWorld = QWebEngineScript::ApplicationWorld;
constexpr quint32 kPageWorld = QWebEngineScript::MainWorld;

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

bool IsJavaScript(const std::string& language) {
    if (language.size() < 2) return true;
    const std::string lower = text::AsciiLower(language);
    return lower.rfind("javascript", 0) == 0 || lower == "jscript" || lower == "ecmascript" ||
           lower == "js";
}

}  // namespace

WebView::WebView(QWidget* parent) : QWebEngineView(parent) {
    Connect();
}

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
    connect(this, &QWebEngineView::urlChanged, this, [this](const QUrl& url) {
        if (!url.isEmpty()) hasDocument_ = true;
        const std::lock_guard<std::mutex> lock(addressMutex_);
        address_ = url.toString(QUrl::FullyEncoded).toStdString();
    });
    LogBrowserEvents(*this);
}

WebView::~WebView() = default;

bool WebView::HasDocument() const {
    return hasDocument_ || !url().isEmpty();
}

void WebView::Navigate(const std::string& url) {
    if (url.empty()) return;
    const QUrl target = QUrl::fromUserInput(QString::fromStdString(url));
    if (!target.isValid()) return;
    load(target);
}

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

void WebView::RunScript(const std::string& code, const std::string& language) {
    if (!IsJavaScript(language)) return;
    Run(QString::fromStdString(code), kPageWorld);
}

QVariant WebView::Evaluate(const QString& script) {
    return Run(script, kPageWorld);
}

QVariant WebView::Run(const QString& script, quint32 world) {
    if (!HasDocument()) return {};
    struct Answer {
        bool done = false;
        QVariant value;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    QPointer<WebView> self(this);
    ++busy_;
    page()->runJavaScript(script, world, [answer](const QVariant& value) {
        answer->done = true;
        answer->value = value;
        if (answer->loop) answer->loop->quit();
    });
    if (!answer->done) {
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(kScriptTimeoutMs);
        // Input waits until the answer is in: a click here could close this very tab.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    answer->loop = nullptr;
    if (!self) return answer->value;
    if (--busy_ == 0 && disposePending_) deleteLater();
    return answer->value;
}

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

std::string WebView::Serialise(picking::ElementHandle element, bool outer) {
    if (element == picking::kNoElement) return {};
    // The copy goes into a document of its own, which has no window: nothing in it loads or runs,
    // and the page never sees it.
    //
    // A resolved address goes into the text as the engine reports it. The serialiser would write
    // every "&" of an attribute as "&amp;", and the scanner takes values as they stand, so a
    // picture at "a.php?id=1&size=2" would be fetched as "a.php?id=1&amp;size=2". The copy holds
    // a marker in their place, which is swapped for the address after serialising; only a quote
    // and angle brackets stay escaped, so the value cannot end early or open a tag.
    //
    // The serialiser leaves "<" and ">" of other attribute values as they are, and the scanner
    // ends a caption at a ">": a title "a > b" would be cut to "a ". Such values go through the
    // same markers and come back with every character the serialiser escapes escaped, and the
    // angle brackets too. The matches are found by the engine's own XPath, so a large area with
    // none of them costs one native walk.
    const QString script =
        QStringLiteral(
            "(function(){var r=window.__vantrelElements;var e=r&&r.byHandle.get(%1);"
            "if(!e)return '';"
            "var c=document.implementation.createHTMLDocument('').importNode(e,true);"
            "var vs=[],t='vantrel'+Math.random().toString(36).slice(2)+'_';"
            "var esc=function(v){return v.replace(/\"/g,'&quot;').replace(/</g,'&lt;')"
            ".replace(/>/g,'&gt;');};"
            "var fix=function(o,k){['src','href'].forEach(function(a){"
            "if(o.hasAttribute&&o.hasAttribute(a)){var v=o[a];"
            "if(typeof v==='string'&&v!==''){k.setAttribute(a,t+vs.length+'_');vs.push(esc(v));}}"
            "});};"
            "fix(e,c);"
            "if(e.querySelectorAll){var os=e.querySelectorAll('[src],[href]'),"
            "cs=c.querySelectorAll('[src],[href]');"
            "for(var i=0;i<os.length&&i<cs.length;++i)fix(os[i],cs[i]);}"
            "var as=c.ownerDocument.evaluate("
            "'descendant-or-self::*/@*[contains(.,\"<\") or contains(.,\">\")]',c,null,"
            "XPathResult.ORDERED_NODE_SNAPSHOT_TYPE,null);"
            "for(var j=0;j<as.snapshotLength;++j){var n=as.snapshotItem(j);"
            "vs.push(n.value.replace(/&/g,'&amp;').replace(/\\u00a0/g,'&nbsp;')"
            ".replace(/\"/g,'&quot;').replace(/</g,'&lt;').replace(/>/g,'&gt;'));"
            "n.value=t+(vs.length-1)+'_';}"
            "var h=%2;"
            "return vs.length?h.replace(new RegExp(t+'([0-9]+)_','g'),"
            "function(s,i){return vs[+i];}):h;})()")
            .arg(QString::number(element),
                 outer ? QStringLiteral("c.outerHTML") : QStringLiteral("c.innerHTML"));
    const QVariant value = Run(script, kOwnWorld);
    return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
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

QWebEngineView* WebView::createWindow(QWebEnginePage::WebWindowType) {
    NewWindowSlot slot;
    emit NewWindowRequested(this, &slot);
    return slot.view.data();
}

}  // namespace vantrel::app
