#pragma once

// The page "选项" of the tab group 选择夹2, built from the option table: a check box for each
// boolean, a label over a small edit box for each number, text or folder (a folder has a chooser
// button beside it), a label over a drop-down list for each choice, every row under the heading of
// its group. The rows scroll when the page is too short for them. A button above them opens the
// same rows in a dialog made for reading, with each option's tip written beside it. Page and
// dialog are two views of the one table and the one store: a change in either shows in the other.
// Each control carries the option's key as its objectName and writes the store on every change.
// Labels and tips are shown in the window's language.

#include <memory>
#include <string_view>

#include "app/core/options.h"

class QDialog;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace vantrel::app {

// Fills `page` (a page of a TabGroup, whose children are placed in the whole control's
// coordinates, tab row included) with the rows of the options placed on the page.
// Returns the widget that holds the rows (a vertical box layout ending in a stretch), so that the
// window can add controls of its own below the options.
QWidget* BuildOptionsPage(QWidget* page, std::shared_ptr<Options> options);

// The options dialog, not shown yet; it deletes itself when closed.
inline constexpr int kOptionsDialogWidth = 760;
inline constexpr int kOptionsDialogHeight = 620;
QDialog* BuildOptionsDialog(QWidget* parent, std::shared_ptr<Options> options);

// Lets a control of the window definition show and edit an option: the box takes the stored
// value now, and every change of its text is stored (an edit that is no valid value is ignored
// and the box shows the stored value again when it loses the focus).
void BindLineEdit(QLineEdit* box, std::shared_ptr<Options> options, std::string_view key);

// Where a button of the window's own joins the page built by BuildOptionsPage.
enum class PageButtonPlace { Top, AfterTheRows };
// A button on that page, named `name` (its untranslated caption, by which tests find it), with
// `caption` and `tip`; none when `content` is not such a page.
QPushButton* AddOptionsPageButton(QWidget* content, const QString& name, const QString& caption,
                                  const QString& tip, PageButtonPlace place);

}  // namespace vantrel::app
