#pragma once

// The command line: one optional start address, and the usual --help and --version.

#include <QString>
#include <QStringList>

namespace vantrel::app {

struct CommandLine {
    enum class Action {
        Run,          // open the window (on startAddress when it is set)
        ShowHelp,     // print `text` and end
        ShowVersion,  // print `text` and end
        Fail,         // print `text` (what is wrong, and the usage) to stderr and end with 2
    };
    Action action = Action::Run;
    QString startAddress;
    QString text;
};

// `arguments` as the program got them, its own name first. Help and version win over everything
// else on the line, also over options the parser does not know, so that they can be answered before
// (and without) a display: the toolkit's own options such as -platform are taken out only once the
// application object exists.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace vantrel::app
