/*
 * Turns values reported by the non-GUI logic into display text in the window's language through
 * Texts::tr. Capture messages are matched against the capture's named constants, the picture
 * counts become one label, and picture outcomes and probe verdicts become short reasons. Every
 * function is stateless, and an empty result means there is nothing to report.
 */
#include "app/window/core_texts.h"

#include "app/base/language.h"
#include "picking/capture.h"
#include "pictures/picture_facts.h"

namespace vantrel::app {

QString CoreText(std::string_view text) {
    if (text == picking::kMessageTitle) return Texts::tr("信息：");
    if (text == picking::kNoRegionMessage) return Texts::tr("请选择要处理的区域后继续！");
    if (text == picking::kBadContentPointMessage) return Texts::tr("坐标不正确！");
    // Text that matches no known constant is shown as given, decoded from UTF-8 using its explicit
    // length, so it need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString PictureCountLabel(pictures::PictureCounts counts) {
    return Texts::tr("共%1张图片 %2张待下载")
        .arg(static_cast<qulonglong>(counts.total))
        .arg(static_cast<qulonglong>(counts.pending));
}

QString FailureReason(const download::PictureReport& report) {
    using download::PictureOutcome;
    switch (report.outcome) {
        case PictureOutcome::Saved:
        case PictureOutcome::AlreadySaved:
            return {};
        case PictureOutcome::FolderFailed:
            return Texts::tr("无法创建文件夹");
        case PictureOutcome::FetchFailed:
            return Texts::tr("超时或连接失败");
        case PictureOutcome::BadStatus:
            // The reason carries the status number, e.g. status 404 gives "HTTP 404".
            return QStringLiteral("HTTP %1").arg(report.status);
        case PictureOutcome::Incomplete:
            return Texts::tr("数据不完整");
        case PictureOutcome::EmptyBody:
            return Texts::tr("空响应");
        case PictureOutcome::WebPage:
            return Texts::tr("不是图片");
        case PictureOutcome::WriteFailed:
            return Texts::tr("写入失败");
    }
    // This is reached only when the outcome holds a value outside the listed enumerators.
    return Texts::tr("失败");
}

QString NotPictureReason(const pictures::PictureFacts& facts) {
    using pictures::NotPicture;
    switch (facts.notPicture) {
        case NotPicture::None:
            return {};
        case NotPicture::Status:
            return QStringLiteral("HTTP %1").arg(facts.status);
        case NotPicture::WebPage:
            return Texts::tr("网页");
        case NotPicture::Empty:
            return Texts::tr("空响应");
        case NotPicture::Other:
            return Texts::tr("不是图片");
    }
    return {};
}

}  // namespace vantrel::app
