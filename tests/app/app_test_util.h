#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <string>

#include "app/base/language.h"
#include "app/browser/web_view.h"

namespace vantrel::app::testing {

// A text of the window, written in UTF-8 in the test's source.
inline QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Waits for the engine, which answers on its own time; generous, since the machine is shared.
constexpr int kEngineTimeoutMs = 20000;

template <class Predicate>
bool WaitFor(Predicate predicate, int timeoutMs = kEngineTimeoutMs) {
    return QTest::qWaitFor(predicate, timeoutMs);
}

inline bool LoadAndWait(WebView& view, const std::string& url) {
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.load(QUrl(QString::fromStdString(url)));
    return finished.wait(kEngineTimeoutMs) && finished.first().first().toBool();
}

// The control that carries `name`, the name the window definition gives it, as its objectName;
// null when there is none. The program reaches its controls through typed members only; tests
// that go by the names check that every control still carries its name.
template <class T>
T* Named(const QObject& root, const char* name) {
    T* control = root.findChild<T*>(QString::fromUtf8(name));
    if (!control) ADD_FAILURE() << "no control named " << name;
    return control;
}

// Whether a widget belongs to a browser: the page it draws is the site's own.
inline bool InsideBrowser(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const WebView*>(w)) return true;
    }
    return false;
}

// Runs the deletions that deleteLater() queued.
inline void RunDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Installs a language for one test and goes back to the window definition's texts afterwards.
class LanguageScope {
  public:
    explicit LanguageScope(UiLanguage language) { ApplyLanguage(language); }
    ~LanguageScope() { ApplyLanguage(UiLanguage::Chinese); }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vantrel-window-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace vantrel::app::testing
