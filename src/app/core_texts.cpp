#include "app/core_texts.h"

#include <QRegularExpression>

#include "app/language.h"
#include "picking/capture.h"

namespace vantrel::app {

QString CoreText(std::string_view text) {
    if (text == picking::kMessageTitle) return Texts::tr("信息：");
    if (text == picking::kNoRegionMessage) return Texts::tr("请选择要处理的区域后继续！");
    if (text == picking::kBadContentPointMessage) return Texts::tr("坐标不正确！");
    // Why a picture was not saved (download::FailureText), or why a probe found no picture
    // (pictures::NotPictureText); "HTTP 404" reads the same in both.
    static constexpr const char* kFailures[] = {
        QT_TRANSLATE_NOOP("vantrel::app::Texts", "无法创建文件夹"),
        QT_TRANSLATE_NOOP("vantrel::app::Texts", "超时或连接失败"),
        QT_TRANSLATE_NOOP("vantrel::app::Texts", "数据不完整"),
        QT_TRANSLATE_NOOP("vantrel::app::Texts", "空响应"),
        QT_TRANSLATE_NOOP("vantrel::app::Texts", "不是图片"),
        QT_TRANSLATE_NOOP("vantrel::app::Texts", "网页"),
        QT_TRANSLATE_NOOP("vantrel::app::Texts", "写入失败"),
        QT_TRANSLATE_NOOP("vantrel::app::Texts", "失败"),
    };
    for (const char* failure : kFailures) {
        if (text == failure) return Texts::tr(failure);
    }
    const QString plain = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The form of pictures::PictureCountText; the numbers are carried over.
    static const QRegularExpression count(QStringLiteral("^共(\\d+)张图片 (\\d+)张待下载$"));
    const QRegularExpressionMatch match = count.match(plain);
    if (match.hasMatch()) {
        return Texts::tr("共%1张图片 %2张待下载").arg(match.captured(1), match.captured(2));
    }
    return plain;
}

}  // namespace vantrel::app
