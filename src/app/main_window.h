#pragma once

// The main window: the tool row, the browser tabs, the left panel, the splitter and the status
// bar, the start-up sequence, the layout, the settings file and the tab handling.
//
// Every control carries its name from the window definition as its objectName ("编辑框6",
// "超级列表框1", ...), so later work and tests find it with Control<T>(name). The buttons of the
// left panel are placed here but not wired: their behaviour belongs to the picking, crawl and
// download code.

#include <QString>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/layout.h"
#include "app/profile.h"
#include "app/web_view.h"

class QLineEdit;
class QTimer;

namespace vantrel::app {

struct MainWindowOptions {
    // Put into the address bar before start-up navigates to it.
    std::string startAddress;
    // The settings file; empty for Profile::DefaultPath().
    std::filesystem::path settingsFile;
};

class MainWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* kSettingsSection = "界面";

    explicit MainWindow(MainWindowOptions options = {});
    ~MainWindow() override;

    template <class T>
    T* Control(const char* name) const {
        return findChild<T*>(QString::fromUtf8(name));
    }

    // The tabs' web views in tab order: entry i belongs to tab i of 选择夹1.
    const std::vector<WebView*>& BrowserList() const { return browsers_; }
    // The web view of the selected tab.
    WebView* ActiveBrowser() const { return active_; }
    WebView* ContentBrowser() const { return contentBrowser_; }    // 网页框2
    WebView* TemplateBrowser() const { return templateBrowser_; }  // 网页框0
    TabStrip* Tabs() const { return tabs_; }
    StatusBar* Status() const { return status_; }
    SplitterBar* Splitter() const { return splitter_; }
    const ShellGeometry& Geometry() const { return geometry_; }
    const Profile& Settings() const { return profile_; }

    // Sets a box's text and raises its text-changed handling even when the text stays the same,
    // as the settings restore needs (a first start writes the empty values).
    void SetTextRaisingChange(QLineEdit* box, const QString& text);
    // Shows or hides a control. A control that the layout has hidden for lack of room (width or
    // height 0 or less) takes the new state once a layout gives it room again. Plain show() and
    // hide() work as well while a control has room.
    static void SetShown(QWidget* control, bool shown);

    // Layout.
    void ApplyLayout();
    void PlaceSplitter(int p);
    void RestoreSettings();
    void OnSplitterDragged(int oldLeft, int newLeft);
    void OnSplitterDoubleClicked();

    // Navigation and tabs.
    void GoBack();
    void GoForward();
    void Refresh();
    void Go();
    void SwitchTab(int index);
    void CloseSelectedTab();
    void OpenTabForNewWindow(WebView* source, NewWindowSlot* slot);
    void OnTitleChange(WebView* view, const QString& title);
    void OnStatusTextChange(WebView* view, const QString& text);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildControls();
    void BuildLeftPanel(QWidget* panel);
    void StartUp();
    void ConnectBrowser(WebView* view);
    void ApplyGeometry();
    void PersistBox(const char* key, const QString& text);
    int TabOf(const WebView* view) const;

    ShellGeometry geometry_ = DesignGeometry();
    Profile profile_;
    bool frameAdjusted_ = false;

    QLineEdit* addressBar_ = nullptr;
    QWidget* goButton_ = nullptr;
    TabStrip* tabs_ = nullptr;
    QWidget* panel_ = nullptr;
    SplitterBar* splitter_ = nullptr;
    QWidget* browserArea_ = nullptr;
    WebView* firstBrowser_ = nullptr;
    WebView* templateBrowser_ = nullptr;
    WebView* contentBrowser_ = nullptr;
    StatusBar* status_ = nullptr;
    QTimer* trimTimer_ = nullptr;
    QLineEdit* listPoint_ = nullptr;
    QLineEdit* contentPoint_ = nullptr;

    std::vector<WebView*> browsers_;
    WebView* active_ = nullptr;
};

}  // namespace vantrel::app
