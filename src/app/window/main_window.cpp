#include "app/window/main_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "app/browser/browser_session.h"
#include "app/core/memory.h"
#include "app/window/desktop_notice.h"
#include "app/window/preview_loader.h"
#include "app/window/window_adapters.h"
#include "download/download_worker.h"
#include "download/probe_runner.h"
#include "picking/checklist.h"
#include "pictures/picture_list.h"

namespace vantrel::app {

MainWindow::MainWindow(MainWindowOptions options)
    : profile_(options.settingsFile.empty() ? Profile::DefaultPath() : options.settingsFile),
      options_(std::make_shared<Options>(profile_)),
      session_(options.session != nullptr ? options.session : BrowserSession::Current()),
      controls_(BuildWindowControls(*this, session_ ? session_->Profile() : nullptr)) {
    ConnectShell();
    controls_.编辑框1->setText(QString::fromStdString(options.startAddress));
    BuildPictureWork(options);
    ConnectPanel();
    ConnectOptions();
    noticeBus_ = options.noticeBus;
    ConnectNotices();
    StartUp();
    RestorePendingPictures();
    MakeAccessible();
    setAcceptDrops(true);
    controls_.编辑框1->installEventFilter(this);
    for (const std::string& address : options.moreAddresses)
        OpenAddressInNewTab(QString::fromStdString(address));
}

MainWindow::~MainWindow() {
    waits_.EndAll();
    StopPictureFacts();
    options_->RemoveListener(optionsListener_);
    // Runs post to this window and rebuild the checklist: they go first, cancelled and joined,
    // then the rebuilds, which post as well. Their queued calls die with this object unrun.
    downloads_.reset();
    pictures_->SetCountListener(nullptr);
    pictures_->SetChangeListener(nullptr);
    refresher_.reset();
    downloadWindow_.reset();
    crawlWindow_.reset();
    capture_.reset();
    captureWindow_.reset();
    pendingBuild_.reset();
    checklist_.reset();
    count_.reset();
    builder_.reset();
    // The children outlive this object's members; none of their late signals may reach it.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

// The tool row, the tabs, the splitter, the timer and the two point boxes; the buttons of the
// left panel are wired with the picture work (ConnectPanel).
void MainWindow::ConnectShell() {
    const WindowControls& ui = controls_;
    ConnectBrowser(ui.网页框1);
    ConnectBrowser(ui.网页框0);

    connect(ui.时钟1, &QTimer::timeout, this, [] { TrimWorkingSet(); });
    ui.时钟1->start();

    connect(ui.按钮1, &QPushButton::clicked, this, &MainWindow::GoBack);
    connect(ui.按钮2, &QPushButton::clicked, this, &MainWindow::GoForward);
    connect(ui.按钮3, &QPushButton::clicked, this, &MainWindow::Refresh);
    connect(ui.按钮4, &QPushButton::clicked, this, &MainWindow::Go);
    connect(ui.编辑框1, &QLineEdit::returnPressed, this, &MainWindow::Go);
    connect(ui.选择夹1, &TabStrip::TabChangedByUser, this, &MainWindow::SwitchTab);
    connect(ui.选择夹1, &TabStrip::DoubleClicked, this, &MainWindow::CloseSelectedTab);
    connect(ui.分隔条1, &SplitterBar::Dragged, this, &MainWindow::OnSplitterDragged);
    connect(ui.分隔条1, &SplitterBar::DoubleClicked, this, &MainWindow::OnSplitterDoubleClicked);
    connect(ui.编辑框6, &QLineEdit::textChanged, this,
            [this](const QString& text) { PersistBox("编辑框6", text); });
    connect(ui.编辑框7, &QLineEdit::textChanged, this,
            [this](const QString& text) { PersistBox("编辑框7", text); });
}

void MainWindow::StartUp() {
    browsers_ = {controls_.网页框1};
    active_ = controls_.网页框1;
    PublishPageAddress();
    // The look comes from the application style (Fusion), set before the window is made.
    Go();
    RestoreSettings();
}

// ---- Settings ----

void MainWindow::RestoreSettings() {
    PlaceSplitter(
        SplitPositionFromSetting(profile_.Read(kSettingsSection, "分隔"), geometry_.splitter.w));
    SetTextRaisingChange(controls_.编辑框6,
                         QString::fromStdString(profile_.Read(kSettingsSection, "编辑框6")));
    SetTextRaisingChange(controls_.编辑框7,
                         QString::fromStdString(profile_.Read(kSettingsSection, "编辑框7")));
}

void MainWindow::SetTextRaisingChange(QLineEdit* box, const QString& text) {
    if (box->text() == text) {
        emit box->textChanged(text);
    } else {
        box->setText(text);
    }
}

void MainWindow::PersistBox(const char* key, const QString& text) {
    // A failed write is not reported: the box still holds the value for this run.
    profile_.Write(kSettingsSection, key, text.toStdString());
}

// ---- Messages, folders and closing ----

bool MainWindow::ShowInfoMessage(const QString& title, const QString& text) {
    if (IsClosing()) return false;
    if (showMessage_) {
        showMessage_(title, text);
        return !IsClosing();
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, this);
    box.setWindowModality(Qt::ApplicationModal);
    messageBoxes_.push_back(&box);
    box.exec();
    messageBoxes_.erase(std::find(messageBoxes_.begin(), messageBoxes_.end(), &box));
    return !IsClosing();
}

void MainWindow::PostToGui(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void MainWindow::OpenFolder(const QString& folder) {
    if (openFolder_) {
        openFolder_(folder);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Whatever waits now returns and finds the window closing; runs stop at once.
    waits_.EndAll();
    downloads_->CancelAll();
    StopPictureFacts();
    StorePendingPictures();
    for (QMessageBox* box : messageBoxes_) box->done(QMessageBox::Ok);
    QWidget::closeEvent(event);
}

}  // namespace vantrel::app
