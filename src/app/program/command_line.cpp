/*
 * Turns the program's arguments into one CommandLine: help or version with their text, a failure
 * with its message, or the positional addresses to run with. OpenableAddress then maps each
 * address to what a tab loads.
 */
#include "app/program/command_line.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace vantrel::app {

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Vantrel图片批量下载: collects the pictures of a marked page area and downloads them\n"
        "in bulk.\n\n"
        "Each address given opens in a tab of its own: web addresses, or local HTML files\n"
        "(a path or a file:// address). Without one, the first tab shows the start page.\n"
        "One Vantrel runs per user: started again, it hands its addresses to the one that\n"
        "runs, which opens them in new tabs and comes to the front.\n\n"
        "Logging is off unless QT_LOGGING_RULES switches it on, for example\n"
        "QT_LOGGING_RULES=\"vantrel.*.debug=true\"; the categories are vantrel.http,\n"
        "vantrel.download, vantrel.capture and vantrel.browser."));
    // The help option may also arrive as "--help-all", which is checked by name below.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("address"),
                                 QStringLiteral("Pages to open, one tab each."),
                                 QStringLiteral("[address...]"));

    CommandLine line;
    // Help and version are checked before the parse result, so they still answer when the line
    // also holds an option the parser rejects.
    const bool parsed = parser.parse(arguments);
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = CommandLine::Action::ShowHelp;
        // The parser names the program by the path it was started by, or by a stand-in while no
        // application object exists; the usage line names it as it is installed.
        line.text = parser.helpText();
        // Replaces everything before the first line break, which is the parser's usage line naming
        // the program by its path.
        line.text.replace(0, line.text.indexOf(QLatin1Char('\n')),
                          QStringLiteral("Usage: vantrel [options] [address...]"));
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::ShowVersion;
        line.text = QStringLiteral("vantrel " VANTREL_VERSION "\n");
        return line;
    }
    if (!parsed) {
        line.action = CommandLine::Action::Fail;
        // The help is in English whatever the window's language; the toolkit's own words would
        // follow the translation installed and give a line of each language.
        const QStringList unknown = parser.unknownOptionNames();
        const QString error =
            unknown.isEmpty() ? parser.errorText()
            : unknown.size() == 1
                ? QStringLiteral("Unknown option '%1'.").arg(unknown.first())
                : QStringLiteral("Unknown options: %1.").arg(unknown.join(QStringLiteral(", ")));
        line.text =
            QStringLiteral("vantrel: %1\nUsage: vantrel [address...]; vantrel --help tells more.\n")
                .arg(error);
        return line;
    }
    line.addresses = parser.positionalArguments();
    return line;
}

QString OpenableAddress(const QString& argument, const QString& folder) {
    if (argument.contains(QStringLiteral("://"))) return argument;
    const QFileInfo file(QDir(folder), argument);
    // An empty argument, a folder or a path with no file behind it stays as given, e.g.
    // "example.org" when no file of that name lies in folder.
    if (argument.isEmpty() || !file.isFile()) return argument;
    return QUrl::fromLocalFile(QDir::cleanPath(file.absoluteFilePath()))
        .toString(QUrl::FullyEncoded);
}

}  // namespace vantrel::app
