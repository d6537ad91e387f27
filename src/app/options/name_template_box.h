#pragma once

// The box of the option "文件名模板" on the options page tells at once when its text is no
// template (an unknown field, a brace left open): a line under it says what is wrong and that
// pictures keep the plain name meanwhile. Also the one note of a file system without extended
// attributes (option "记录来源") goes to the download log from here.

#include <QString>
#include <string>

class QWidget;

namespace vantrel::app {

// Puts the error line under the box of "文件名模板" in `optionsContent` (the page's rows) and
// keeps it current; nothing when the page holds no such box.
void AddNameTemplateError(QWidget* optionsContent);

// The text of the error line for a template; empty when the template is sound.
QString NameTemplateErrorText(const std::string& templateText);

// Sends the download's notes (extended attributes missing) to vantrel.download. Once per program.
void LogOriginNotes();

}  // namespace vantrel::app
