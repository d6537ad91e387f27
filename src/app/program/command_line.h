#pragma once

// The command line: the addresses to open, one tab each, and the usual --help and --version.

#include <QString>
#include <QStringList>

namespace vantrel::app {

struct CommandLine {
    enum class Action {
        Run,          // open the window (on the addresses when there are any)
        ShowHelp,     // print `text` and end
        ShowVersion,  // print `text` and end
        Fail,         // print `text` (what is wrong, and the usage) to stderr and end with 2
    };
    Action action = Action::Run;
    QStringList addresses;  // as given; the first goes to the first tab
    QString text;
};

// `arguments` as the program got them, its own name first. Help and version win over everything
// else on the line, also over options the parser does not know, so that they can be answered before
// (and without) a display: the toolkit's own options such as -platform are taken out only once the
// application object exists.
CommandLine ParseCommandLine(const QStringList& arguments);

// What a tab opens for an address of the command line: a path of a file that exists (relative to
// `folder`, the folder the program was started in) becomes its file:// address, so that another
// program, started elsewhere, opens the same file; everything else stays as it was given.
QString OpenableAddress(const QString& argument, const QString& folder);

}  // namespace vantrel::app
