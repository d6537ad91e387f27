/*
 * Builds the plain-text log lines for picture downloads and captures, and writes them at debug
 * level to the categories declared above. LogPicture writes the response line to the http category
 * first, then the outcome line to the download category.
 */
#include "app/base/logging.h"

#include "download/download_worker.h"
#include "picking/capture.h"

namespace vantrel::app {

// Debug lines stay off unless a rule switches them on: the program keeps no log by default.
Q_LOGGING_CATEGORY(logHttp, "vantrel.http", QtInfoMsg)
Q_LOGGING_CATEGORY(logDownload, "vantrel.download", QtInfoMsg)
Q_LOGGING_CATEGORY(logCapture, "vantrel.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(logBrowser, "vantrel.browser", QtInfoMsg)

namespace {

QString Text(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

QString Number(long long n) {
    return QString::number(n);
}

// An exact count of one takes the singular: 1 byte, but 0 bytes or 2 bytes.
QString Plural(std::size_t n, const char* one, const char* many) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

}  // namespace

// Lines are put together by concatenation only: addresses carry "%20" and the like, which
// QString::arg would take for places to fill.

QString PictureLogLine(const download::PictureReport& report) {
    const bool saved = report.outcome == download::PictureOutcome::Saved;
    // A picture passed over because the history holds it is no failure: its file is there.
    const bool skipped = report.outcome == download::PictureOutcome::AlreadySaved;
    // For example, a saved picture at position 3 with status 200, 1 byte, 40 ms and path P reads
    // "picture 3 A: saved, status 200, 1 byte, 40 ms, to P", where A is its address.
    QString line = QStringLiteral("picture ") + Number(static_cast<long long>(report.position)) +
                   QLatin1Char(' ') + Text(report.address) + QStringLiteral(": ");
    if (saved) {
        line += QStringLiteral("saved");
    } else {
        line += (skipped ? QStringLiteral("skipped: ") : QStringLiteral("failed: ")) +
                Text(std::string(download::OutcomeText(report.outcome)));
    }
    // Folder failures and skipped pictures leave out the status, size and time.
    if (report.outcome != download::PictureOutcome::FolderFailed && !skipped) {
        line += QStringLiteral(", status ") + Number(report.status) + QStringLiteral(", ") +
                Plural(report.bytes, "byte", "bytes") + QStringLiteral(", ") +
                Number(report.elapsed.count()) + QStringLiteral(" ms");
    }
    // The word before the path depends on the outcome: "to" for a saved file, "at" for an existing
    // one, and "for" for the file a failure was meant to write.
    if (!report.path.empty()) {
        line += (saved     ? QStringLiteral(", to ")
                 : skipped ? QStringLiteral(", at ")
                           : QStringLiteral(", for ")) +
                Text(report.path);
    }
    return line;
}

QString ResponseLogLine(const download::PictureReport& report) {
    const QString after =
        QStringLiteral(" after ") + Number(report.elapsed.count()) + QStringLiteral(" ms");
    // No response headers at all is logged as no response.
    if (report.responseHeaders.empty()) {
        return QStringLiteral("no response from ") + Text(report.address) + after;
    }
    QString headers = Text(report.responseHeaders).trimmed();
    // Turning CRLF into LF puts each header on its own line of the log entry.
    headers.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return QStringLiteral("response from ") + Text(report.address) + after + QStringLiteral(":\n") +
           headers;
}

QString CaptureLogLine(const picking::CaptureReport& report) {
    QString line =
        report.contentPage ? QStringLiteral("content page ") : QStringLiteral("capture of ");
    line += Text(report.page) + QStringLiteral(" at point ") + Text(report.point) +
            QStringLiteral(": ");
    line += report.element.empty() ? QStringLiteral("no element")
                                   : QStringLiteral("element ") + Text(report.element);
    line += QStringLiteral(", ") + Plural(report.newPictures, "new picture", "new pictures");
    // The link count appears only when there is at least one link.
    if (report.links > 0) line += QStringLiteral(", ") + Plural(report.links, "link", "links");
    return line;
}

void LogPicture(const download::PictureReport& report) {
    qCDebug(logHttp).noquote() << ResponseLogLine(report);
    qCDebug(logDownload).noquote() << PictureLogLine(report);
}

void LogCapture(const picking::CaptureReport& report) {
    qCDebug(logCapture).noquote() << CaptureLogLine(report);
}

}  // namespace vantrel::app
