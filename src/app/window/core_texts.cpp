#include "app/window/core_texts.h"

#include <QRegularExpression>

#include "app/base/language.h"
#include "picking/capture.h"
#include "pictures/picture_facts.h"

namespace vantrel::app {

QString CoreText(std::string_view text) {
    if (text == picking::kMessageTitle) return Texts::tr("信息：");
    if (text == picking::kNoRegionMessage) return Texts::tr("请选择要处理的区域后继续！");
    if (text == picking::kBadContentPointMessage) return Texts::tr("坐标不正确！");
    const QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The form of pictures::PictureCountText; the numbers are carried over.
    static const QRegularExpression count(QStringLiteral("^共(\\d+)张图片 (\\d+)张待下载$"));
    const QRegularExpressionMatch match = count.match(plain);
    if (match.hasMatch()) {
        return Texts::tr("共%1张图片 %2张待下载").arg(match.captured(1), match.captured(2));
    }
    return plain;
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
