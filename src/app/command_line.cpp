/*
 * Turns the program's argument list into a CommandLine record. Help and version are looked at
 * first, before any parse error, so that a line such as "vantrel --help --bogus" still prints
 * help; after them come the parse error and the count of positional arguments, and only then is
 * the start address taken. The record carries the text to print, and the caller acts on its
 * action.
 */
#include "app/command_line.h"

#include <QCommandLineParser>

namespace vantrel::app {

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Vantrel图片批量下载: collects the pictures of a marked page area and downloads them\n"
        "in bulk.\n\n"
        "Logging is off unless QT_LOGGING_RULES switches it on, for example\n"
        "QT_LOGGING_RULES=\"vantrel.*.debug=true\"; the categories are vantrel.http,\n"
        "vantrel.download, vantrel.capture and vantrel.browser."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("address"),
                                 QStringLiteral("The page the first tab opens."),
                                 QStringLiteral("[address]"));

    CommandLine line;
    // The parse result is kept but only looked at after help and version, so an unknown option
    // does not hide them.
    const bool parsed = parser.parse(arguments);
    // addHelpOption also adds --help-all but returns no handle for it, so that option is looked up
    // by name.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = CommandLine::Action::ShowHelp;
        // The parser names the program by the path it was started by, or by a stand-in while no
        // application object exists; the usage line names it as it is installed.
        line.text = parser.helpText();
        // Replaces everything before the first newline, which is the parser's own usage line, and
        // keeps the option list below it.
        line.text.replace(0, line.text.indexOf(QLatin1Char('\n')),
                          QStringLiteral("Usage: vantrel [options] [address]"));
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::ShowVersion;
        line.text = QStringLiteral("vantrel " VANTREL_VERSION "\n");
        return line;
    }
    const QStringList positional = parser.positionalArguments();
    QString error;
    // A parse error wins over too many positionals; "vantrel a b" parses and fails here, with two
    // positional arguments.
    if (!parsed) {
        error = parser.errorText();
    } else if (positional.size() > 1) {
        error = QStringLiteral("Only one start address may be given.");
    }
    if (!error.isEmpty()) {
        line.action = CommandLine::Action::Fail;
        line.text =
            QStringLiteral("vantrel: %1\nUsage: vantrel [address]; vantrel --help tells more.\n")
                .arg(error);
        return line;
    }
    // At most one positional argument reaches this line, and none leaves startAddress empty, so
    // the window opens its own default.
    if (!positional.isEmpty()) line.startAddress = positional.front();
    return line;
}

}  // namespace vantrel::app
