// The main window's browser tabs and navigation: the tool row's buttons, switching and closing
// tabs, a tab for every new window a page asks for, and the titles and status texts the tabs'
// browsers report.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "app/base/language.h"
#include "app/base/logging.h"
#include "app/browser/browser_session.h"
#include "app/browser/start_page.h"
#include "app/core/memory.h"
#include "app/core/short_title.h"
#include "app/window/main_window.h"

namespace vantrel::app {

void MainWindow::ConnectBrowser(WebView* view) {
    view->SetSerialiseSettings(SerialiseSettingsFromOptions());
    connect(view, &WebView::NewWindowRequested, this, &MainWindow::OpenTabForNewWindow,
            Qt::DirectConnection);
    connect(view, &WebView::StatusTextChanged, this, &MainWindow::OnStatusTextChange);
    connect(view, &WebView::TitleChanged, this, &MainWindow::OnTitleChange);
    connect(view, &QWebEngineView::urlChanged, this, [this, view] {
        if (view == active_) PublishPageAddress();
    });
    // The engine draws the page in a child it makes once the page exists; links dragged in from
    // other programs are taken there (see eventFilter).
    view->installEventFilter(this);
    for (QWidget* child : view->findChildren<QWidget*>()) child->installEventFilter(this);
}

namespace {

// A drag from another program (the toolkit knows no source for it) that brings addresses.
QStringList ForeignAddresses(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    if (drop->source() != nullptr || !drop->mimeData()->hasUrls()) return {};
    return DroppedAddresses(drop->mimeData());
}

}  // namespace

// On a page, links dragged in from another program open in new tabs, as on the rest of the
// window; drags within the program, and text, are the page's own.
bool MainWindow::FilterPageDrop(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
        return false;
    }
    if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove &&
        event->type() != QEvent::Drop)
        return false;
    const QStringList addresses = ForeignAddresses(event);
    if (addresses.isEmpty() || !qobject_cast<QWidget*>(watched)) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    drop->acceptProposedAction();
    if (event->type() == QEvent::Drop && !IsClosing()) {
        for (const QString& address : addresses) OpenAddressInNewTab(address);
    }
    return true;
}

int MainWindow::TabOf(const WebView* view) const {
    const auto it = std::find(browsers_.begin(), browsers_.end(), view);
    return it == browsers_.end() ? -1 : static_cast<int>(it - browsers_.begin());
}

void MainWindow::GoBack() {
    if (active_) active_->GoBack();
}

void MainWindow::GoForward() {
    if (active_) active_->GoForward();
}

void MainWindow::Refresh() {
    if (active_) active_->Refresh();
}

void MainWindow::Go() {
    if (!active_) return;
    const QString address = controls_.编辑框1->text();
    if (address.isEmpty()) {
        ShowStartPage(*active_);
    } else {
        active_->Navigate(address.toStdString());
    }
}

void MainWindow::SwitchTab(int index) {
    if (index < 0 || index >= static_cast<int>(browsers_.size())) return;
    WebView* next = browsers_[static_cast<std::size_t>(index)];
    SetShown(next, true);
    if (active_ && active_ != next) SetShown(active_, false);
    active_ = next;
    PublishPageAddress();
    controls_.编辑框1->setText(QString::fromStdString(PageAddress(*active_)));
}

void MainWindow::CloseSelectedTab() {
    TabStrip* tabs = controls_.选择夹1;
    if (tabs->count() > 1) {
        const int i = tabs->SelectedIndex();
        if (i >= 0 && i < static_cast<int>(browsers_.size())) {
            WebView* closing = browsers_[static_cast<std::size_t>(i)];
            browsers_.erase(browsers_.begin() + i);
            if (active_ == closing) active_ = nullptr;
            closing->DisposeLater();
            tabs->RemoveTab(i);
        }
    }
    const int selected = tabs->SelectedIndex();
    if (selected >= 0 && selected < static_cast<int>(browsers_.size())) {
        active_ = browsers_[static_cast<std::size_t>(selected)];
        SetShown(active_, true);
    }
    PublishPageAddress();
    ApplyLayout();
}

WebView* MainWindow::AddBrowserTab() {
    TabStrip* tabs = controls_.选择夹1;
    tabs->AddTab(Texts::tr("正在打开.."));
    // A page's new window must open in the page's own profile.
    auto* view = new WebView(session_ ? session_->Profile() : nullptr, controls_.外形框2);
    view->setGeometry(controls_.网页框0->geometry());
    SetShown(view, false);
    ConnectBrowser(view);
    // The browser comes after the panel when Tab walks the window.
    QWidget::setTabOrder(controls_.按钮6, view);
    tabs->SetSelectedIndex(tabs->count() - 1);
    if (active_) SetShown(active_, false);
    browsers_.push_back(view);
    active_ = view;
    SetShown(active_, true);
    PublishPageAddress();
    return view;
}

void MainWindow::OpenTabForNewWindow(WebView* /*source*/, NewWindowSlot* slot) {
    WebView* view = AddBrowserTab();
    if (slot) view->HandOverInto(*slot);
    ApplyLayout();
    TrimWorkingSet();
}

void MainWindow::OpenAddressInNewTab(const QString& address) {
    AddBrowserTab();
    qCDebug(logBrowser).noquote() << "tab" << (browsers_.size() - 1) << "opens" << address;
    // Goes as "转到" goes, so the bar shows what the tab opens.
    controls_.编辑框1->setText(address);
    Go();
    ApplyLayout();
    TrimWorkingSet();
}

void MainWindow::OpenHandedAddresses(const QStringList& addresses) {
    // A window closing for good is not brought back.
    if (IsClosing()) return;
    for (const QString& address : addresses) OpenAddressInNewTab(address);
    // Another start asked for the program: it comes to the front, with or without addresses.
    const bool hidden = !isVisible() || isMinimized();
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    // A window just shown again takes the activation once it is back on the screen.
    if (hidden) QTimer::singleShot(0, this, [this] { activateWindow(); });
}

QStringList DroppedAddresses(const QMimeData* data) {
    QStringList addresses;
    if (!data) return addresses;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isValid() && !url.isEmpty()) addresses << url.toString(QUrl::FullyEncoded);
        }
        return addresses;
    }
    // Text counts when every line of it reads as an address: a dropped sentence opens nothing.
    for (const QString& raw : data->text().split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        const QUrl url = QUrl::fromUserInput(line);
        const bool address = !line.contains(QLatin1Char(' ')) && url.isValid() &&
                             (url.isLocalFile() || !url.host().isEmpty()) &&
                             (line.contains(QLatin1Char('.')) || line.contains(QLatin1Char(':')));
        if (!address) return {};
        addresses << line;
    }
    return addresses;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedAddresses(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedAddresses(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList addresses = DroppedAddresses(event->mimeData());
    if (addresses.isEmpty() || IsClosing()) return;
    event->acceptProposedAction();
    for (const QString& address : addresses) OpenAddressInNewTab(address);
}

// The address bar takes a dropped address whole, in place of what it held, ready for "转到".
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != controls_.编辑框1) {
        if (FilterPageDrop(watched, event)) return true;
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (DroppedAddresses(drag->mimeData()).isEmpty()) return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList addresses = DroppedAddresses(drop->mimeData());
            if (addresses.isEmpty()) return false;
            drop->acceptProposedAction();
            controls_.编辑框1->setText(addresses.front());
            controls_.编辑框1->setFocus(Qt::OtherFocusReason);
            return true;
        }
        default:
            return QWidget::eventFilter(watched, event);
    }
}

void MainWindow::OnTitleChange(WebView* view, const QString& title) {
    controls_.编辑框1->setText(QString::fromStdString(PageAddress(*view)));
    // The toolkit takes "[*]" in a window title for its mark of unsaved changes and leaves it
    // out of the caption; doubled, it shows as the page wrote it.
    QString caption = Texts::tr("Vantrel图片下载工具- ") + title;
    caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(caption);
    controls_.选择夹1->SetTabText(
        TabOf(view), QString::fromStdString(ShortTitle(title.toStdString(), text::CodePage::Utf8)));
}

void MainWindow::OnStatusTextChange(WebView* view, const QString& text) {
    if (TabOf(view) == controls_.选择夹1->SelectedIndex()) controls_.状态条1->SetPartText(1, text);
}

}  // namespace vantrel::app
