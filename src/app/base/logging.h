#pragma once

// The program's log, for finding out why a site fails. Four categories, all silent unless switched
// on as in every Qt program, for example QT_LOGGING_RULES="vantrel.*.debug=true":
//   vantrel.http      the raw response headers of every picture fetched
//   vantrel.download  the outcome of every picture: address, status, bytes, time, reason
//   vantrel.capture   every capture: page, point, element, new pictures
//   vantrel.browser   page loads and their failures, new-window requests, render process ends

#include <QLoggingCategory>
#include <QString>

namespace vantrel::download {
struct PictureReport;
}  // namespace vantrel::download

namespace vantrel::picking {
struct CaptureReport;
}  // namespace vantrel::picking

namespace vantrel::app {

Q_DECLARE_LOGGING_CATEGORY(logHttp)
Q_DECLARE_LOGGING_CATEGORY(logDownload)
Q_DECLARE_LOGGING_CATEGORY(logCapture)
Q_DECLARE_LOGGING_CATEGORY(logBrowser)

// The lines written for a picture and a capture.
QString PictureLogLine(const download::PictureReport& report);
QString ResponseLogLine(const download::PictureReport& report);
QString CaptureLogLine(const picking::CaptureReport& report);

// Writes the picture's lines to vantrel.download and vantrel.http. Safe on any thread.
void LogPicture(const download::PictureReport& report);
void LogCapture(const picking::CaptureReport& report);
}  // namespace vantrel::app
