#include "app/options/options_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "app/base/controls.h"
#include "app/base/language.h"

namespace vantrel::app {
namespace {

// The tab row of the group covers the top of every page; this is its height when the page is
// not in a group.
constexpr int kTabRowHeight = 26;

QString FromUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A label or tip of the table in the window's language.
QString TableText(std::string_view text) {
    if (text.empty()) return {};
    return QCoreApplication::translate(kOptionTextContext, std::string(text).c_str());
}

// Calls `update` whenever the option changes, for as long as `control` lives. `update` runs from
// inside the store and must not own it.
template <class Update>
void FollowOption(QWidget* control, const std::shared_ptr<Options>& options, std::string_view key,
                  Update update) {
    const std::string watched(key);
    const int id = options->AddListener([watched, update](std::string_view changed) {
        if (changed == watched) update();
    });
    QObject::connect(control, &QObject::destroyed, [options, id] { options->RemoveListener(id); });
}

QLabel* MakeRowLabel(QWidget* parent, const OptionEntry& entry) {
    auto* label = new QLabel(TableText(entry.label), parent);
    label->setObjectName(FromUtf8(entry.key) + QStringLiteral("/label"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setToolTip(TableText(entry.tip));
    return label;
}

// A check box's own text never wraps; its label does, so a long one stays legible on the narrow
// page. A click on the label works the box, as a click on a check box's text does.
class CheckLabel : public QLabel {
  public:
    CheckLabel(const QString& text, QCheckBox* box, QWidget* parent)
        : QLabel(text, parent), box_(box) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (box_ && box_->isEnabled() && rect().contains(event->position().toPoint()))
            box_->toggle();
    }

  private:
    QPointer<QCheckBox> box_;
};

void MakeCheckRow(QWidget* parent, QVBoxLayout* rows, const OptionEntry& entry,
                  const std::shared_ptr<Options>& options) {
    auto* box = new QCheckBox(parent);
    box->setObjectName(FromUtf8(entry.key));
    box->setAccessibleName(TableText(entry.label));
    box->setToolTip(TableText(entry.tip));
    auto* label = new CheckLabel(TableText(entry.label), box, parent);
    label->setObjectName(FromUtf8(entry.key) + QStringLiteral("/label"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setToolTip(TableText(entry.tip));
    auto* line = new QHBoxLayout();
    line->setSpacing(4);
    line->addWidget(box, 0, Qt::AlignTop);
    line->addWidget(label, 1);
    rows->addLayout(line);

    const std::string key(entry.key);
    box->setChecked(options->StoredText(key) == "1");
    QObject::connect(box, &QCheckBox::toggled, box, [options, key](bool checked) {
        options->SetFromText(key, checked ? "1" : "0");
    });
    QPointer<QCheckBox> guarded(box);
    Options* store = options.get();
    FollowOption(box, options, key, [guarded, store, key] {
        if (guarded) guarded->setChecked(store->StoredText(key) == "1");
    });
}

QLineEdit* MakeEditRow(QWidget* parent, QVBoxLayout* rows, const OptionEntry& entry,
                       const std::shared_ptr<Options>& options) {
    QLabel* label = MakeRowLabel(parent, entry);
    rows->addWidget(label);
    auto* edit = new QLineEdit(parent);
    // A screen reader names the box by its label.
    label->setBuddy(edit);
    edit->setToolTip(TableText(entry.tip));
    BindLineEdit(edit, options, entry.key);
    if (entry.kind == OptionKind::Integer) {
        // A number needs little room; the box is kept small so that it reads as one.
        edit->setMaximumWidth(80);
        rows->addWidget(edit);
        return edit;
    }
    if (entry.kind != OptionKind::Folder) {
        rows->addWidget(edit);
        return edit;
    }
    auto* line = new QHBoxLayout();
    line->setSpacing(2);
    line->addWidget(edit, 1);
    auto* choose = new QToolButton(parent);
    choose->setObjectName(FromUtf8(entry.key) + QStringLiteral("/choose"));
    choose->setText(QStringLiteral("…"));
    choose->setToolTip(Texts::tr("选择文件夹"));
    choose->setAccessibleName(Texts::tr("选择文件夹"));
    const QString title = TableText(entry.label);
    QObject::connect(choose, &QToolButton::clicked, edit, [edit, title] {
        const QString folder =
            QFileDialog::getExistingDirectory(edit->window(), title, edit->text());
        if (!folder.isEmpty()) edit->setText(folder);
    });
    line->addWidget(choose);
    rows->addLayout(line);
    return edit;
}

// The choices are values, shown as the table spells them: a language is named in its own.
void MakeChoiceRow(QWidget* parent, QVBoxLayout* rows, const OptionEntry& entry,
                   const std::shared_ptr<Options>& options) {
    QLabel* label = MakeRowLabel(parent, entry);
    rows->addWidget(label);
    auto* list = new QComboBox(parent);
    label->setBuddy(list);
    list->setObjectName(FromUtf8(entry.key));
    list->setToolTip(TableText(entry.tip));
    for (const std::string_view choice : entry.choices) list->addItem(FromUtf8(choice));
    rows->addWidget(list);

    const std::string key(entry.key);
    const auto show = [list, key](const Options& store) {
        list->setCurrentText(QString::fromStdString(store.StoredText(key)));
    };
    show(*options);
    QObject::connect(
        list, &QComboBox::currentTextChanged, list,
        [options, key](const QString& text) { options->SetFromText(key, text.toStdString()); });
    QPointer<QComboBox> guarded(list);
    Options* store = options.get();
    FollowOption(list, options, key, [guarded, store, show] {
        if (guarded) show(*store);
    });
}

// The rows of the page under one heading, in the order of the table.
std::vector<const OptionEntry*> PageRowsOf(const Options& options, OptionGroup heading) {
    std::vector<const OptionEntry*> entries;
    for (const OptionEntry& entry : options.Table()) {
        if (entry.place == OptionPlace::OptionsPage && entry.group == heading)
            entries.push_back(&entry);
    }
    return entries;
}

// Calls `visit` for every group with rows on the page, in the order of the page, with its heading
// in the window's language, the objectName its heading carries, and its rows.
template <class Visit>
void ForEachGroup(const Options& options, Visit visit) {
    for (const OptionGroup group : kOptionGroups) {
        const std::vector<const OptionEntry*> entries = PageRowsOf(options, group);
        if (entries.empty()) continue;
        const std::string_view heading = OptionGroupHeading(group);
        visit(TableText(heading), QStringLiteral("分组/") + FromUtf8(heading), entries);
    }
}

// The scroll area of the rows, up and down only, for the page and the dialog alike.
QScrollArea* MakeRowsScroll(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("选项滚动区"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

// One option's control with its label, in a widget of its own, the same on the page and in the
// dialog.
QWidget* MakeOptionCell(QWidget* parent, const OptionEntry& entry,
                        const std::shared_ptr<Options>& options) {
    auto* cell = new QWidget(parent);
    auto* rows = new QVBoxLayout(cell);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    if (entry.kind == OptionKind::Boolean) {
        MakeCheckRow(cell, rows, entry, options);
    } else if (entry.kind == OptionKind::Choice) {
        MakeChoiceRow(cell, rows, entry, options);
    } else {
        MakeEditRow(cell, rows, entry, options);
    }
    return cell;
}

}  // namespace

void BindLineEdit(QLineEdit* box, std::shared_ptr<Options> options, std::string_view key) {
    const std::string k(key);
    box->setObjectName(box->objectName().isEmpty() ? FromUtf8(key) : box->objectName());
    box->setText(QString::fromStdString(options->StoredText(k)));
    QObject::connect(box, &QLineEdit::textChanged, box, [options, k](const QString& text) {
        options->SetFromText(k, text.toStdString());
    });
    // A half-typed number is no value yet; once the user leaves the box it shows what holds.
    QPointer<QLineEdit> guarded(box);
    QObject::connect(box, &QLineEdit::editingFinished, box, [guarded, options, k] {
        const QString stored = QString::fromStdString(options->StoredText(k));
        if (guarded && guarded->text() != stored) guarded->setText(stored);
    });
    // The listener lives in the store: it holds the store by plain pointer, or the two would keep
    // each other alive.
    Options* store = options.get();
    FollowOption(box, options, k, [guarded, store, k] {
        if (!guarded) return;
        // The box may hold another spelling of the same value ("+5" for 5); keep what is typed
        // unless the value itself differs.
        std::string current;
        const OptionEntry* entry = store->Find(k);
        const std::string stored = store->StoredText(k);
        if (entry && ParseOptionText(*entry, guarded->text().toStdString(), current) &&
            current == stored)
            return;
        guarded->setText(QString::fromStdString(stored));
    });
}

QWidget* BuildOptionsPage(QWidget* page, std::shared_ptr<Options> options) {
    auto* outer = new QVBoxLayout(page);
    const auto* group = qobject_cast<const TabGroup*>(page->parentWidget());
    const int top = group ? group->Bar()->sizeHint().height() : kTabRowHeight;
    outer->setContentsMargins(3, top + 1, 3, 3);
    outer->setSpacing(2);
    // Above the rows, so that it is in view however far the page is scrolled.
    auto* open = new QPushButton(Texts::tr("在窗口中打开…"), page);
    open->setObjectName(QStringLiteral("在窗口中打开"));
    open->setAutoDefault(false);
    // Its whole caption, also while the page is hidden and its layout waits.
    open->setMinimumWidth(open->sizeHint().width());
    open->setToolTip(Texts::tr("在一个大窗口中查看和修改这些选项，每个选项的说明写在它旁边"));
    outer->addWidget(open, 0, Qt::AlignLeft);
    auto dialog = std::make_shared<QPointer<QDialog>>();
    QObject::connect(open, &QPushButton::clicked, page, [page, options, dialog] {
        if (!*dialog) *dialog = BuildOptionsDialog(page->window(), options);
        (*dialog)->show();
        (*dialog)->raise();
        (*dialog)->activateWindow();
    });

    QScrollArea* scroll = MakeRowsScroll(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes from option to option; the area scrolls to the one that has the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll, 1);

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("选项内容"));
    // The panel's colour shows through, as on the other pages.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(6, 4, 6, 4);
    rows->setSpacing(4);

    ForEachGroup(*options, [&](const QString& heading, const QString& name,
                               const std::vector<const OptionEntry*>& entries) {
        auto* title = new QLabel(heading, content);
        title->setObjectName(name);
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        // A little air above every heading but the first.
        if (rows->count() > 0) rows->addSpacing(4);
        rows->addWidget(title);
        for (const OptionEntry* entry : entries)
            rows->addWidget(MakeOptionCell(content, *entry, options));
    });
    if (rows->count() == 0) {
        auto* none = new QLabel(Texts::tr("暂无选项"), content);
        none->setObjectName(QStringLiteral("暂无选项"));
        none->setEnabled(false);
        rows->addWidget(none);
    }
    rows->addStretch(1);
    scroll->setWidget(content);
    return content;
}

QDialog* BuildOptionsDialog(QWidget* parent, std::shared_ptr<Options> options) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("选项窗口"));
    dialog->setWindowTitle(Texts::tr("选项 - Vantrel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(kOptionsDialogWidth, kOptionsDialogHeight);
    auto* outer = new QVBoxLayout(dialog);

    QScrollArea* scroll = MakeRowsScroll(dialog);
    outer->addWidget(scroll, 1);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("选项内容"));
    auto* groups = new QVBoxLayout(content);
    groups->setSpacing(10);

    ForEachGroup(*options, [&](const QString& heading, const QString& name,
                               const std::vector<const OptionEntry*>& entries) {
        auto* box = new QGroupBox(heading, content);
        box->setObjectName(name);
        auto* grid = new QGridLayout(box);
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(8);
        grid->setColumnStretch(0, 2);
        grid->setColumnStretch(1, 3);
        int row = 0;
        for (const OptionEntry* entry : entries) {
            grid->addWidget(MakeOptionCell(box, *entry, options), row, 0, Qt::AlignTop);
            // The tip is read beside its option, not only when the pointer rests on it.
            auto* tip = new QLabel(TableText(entry->tip), box);
            tip->setObjectName(FromUtf8(entry->key) + QStringLiteral("/tip"));
            tip->setTextFormat(Qt::PlainText);
            tip->setWordWrap(true);
            tip->setForegroundRole(QPalette::PlaceholderText);
            grid->addWidget(tip, row, 1, Qt::AlignTop);
            ++row;
        }
        groups->addWidget(box);
    });
    groups->addStretch(1);
    scroll->setWidget(content);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    outer->addWidget(buttons);
    return dialog;
}

QPushButton* AddOptionsPageButton(QWidget* content, const QString& name, const QString& caption,
                                  const QString& tip, PageButtonPlace place) {
    auto* rows = content ? qobject_cast<QVBoxLayout*>(content->layout()) : nullptr;
    if (!rows) return nullptr;
    auto* button = new QPushButton(caption, content);
    button->setObjectName(name);
    button->setToolTip(tip);
    // After the option rows means above the closing stretch.
    rows->insertWidget(place == PageButtonPlace::Top ? 0 : rows->count() - 1, button, 0,
                       Qt::AlignLeft);
    return button;
}

}  // namespace vantrel::app
