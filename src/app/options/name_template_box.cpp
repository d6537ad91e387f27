/*
 * Builds the warning line under the file-name template box and the text it shows, by parsing the
 * template with download::NameTemplate and turning its fault into a message. Also sends the
 * download module's origin notes into the download log.
 */
#include "app/options/name_template_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/base/language.h"
#include "app/base/logging.h"
#include "download/name_template.h"
#include "download/origin_marks.h"

namespace vantrel::app {

namespace {

constexpr std::string_view kKey = "文件名模板";

}  // namespace

// The template is parsed anew on each call; the part the parser reports is put into %1 of the
// message that matches its fault.
QString NameTemplateErrorText(const std::string& templateText) {
    const download::NameTemplate parsed(templateText);
    const QString part = QString::fromStdString(parsed.ErrorPart());
    switch (parsed.Fault()) {
        case download::NameTemplate::Error::None:
            return {};
        case download::NameTemplate::Error::UnknownField:
            return Texts::tr("模板有误：没有字段 %1；仍用标题加序号").arg(part);
        case download::NameTemplate::Error::OpenBrace:
            return Texts::tr("模板有误：%1 缺少 }；仍用标题加序号").arg(part);
    }
    // Reached only by a fault value outside the listed cases; no message is shown then.
    return {};
}

void AddNameTemplateError(QWidget* optionsContent) {
    if (!optionsContent) return;
    // The box is found by its objectName, which BindLineEdit sets to the option key when the box
    // has none.
    auto* box = optionsContent->findChild<QLineEdit*>(QString::fromUtf8(kKey.data(), kKey.size()));
    if (!box || !box->parentWidget()) return;
    auto* rows = qobject_cast<QBoxLayout*>(box->parentWidget()->layout());
    // indexOf gives -1 when the box sits in a nested layout and not directly in its parent's rows;
    // no line is added then.
    const int at = rows ? rows->indexOf(box) : -1;
    if (at < 0) return;
    auto* error = new QLabel(box->parentWidget());
    error->setObjectName(QStringLiteral("文件名模板/error"));
    error->setWordWrap(true);
    error->setTextFormat(Qt::PlainText);
    error->setStyleSheet(QStringLiteral("color: #c00000;"));
    // Placed right after the box, so the line appears directly under it.
    rows->insertWidget(at + 1, error);
    // What the box shows, typed or stored: the error follows every keystroke.
    const QPointer<QLabel> guarded(error);
    const auto show = [guarded](const QString& text) {
        if (!guarded) return;
        const QString message = NameTemplateErrorText(text.toStdString());
        guarded->setText(message);
        guarded->setVisible(!message.isEmpty());
    };
    QObject::connect(box, &QLineEdit::textChanged, error, show);
    // Called once now, so a faulty stored template is flagged before any typing.
    show(box->text());
}

void LogOriginNotes() {
    // Replaces any earlier sink; each note is logged as a debug message without quotes.
    download::SetOriginNoteSink([](const std::string& note) {
        qCDebug(logDownload).noquote() << QString::fromStdString(note);
    });
}

}  // namespace vantrel::app
