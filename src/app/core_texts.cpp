#include "app/core_texts.h"

#include <QRegularExpression>

#include "app/language.h"
#include "picking/capture.h"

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

}  // namespace vantrel::app
