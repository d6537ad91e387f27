#include "app/browser/start_page.h"

#include <QFile>

#include "app/base/language.h"
#include "app/browser/web_view.h"

namespace vantrel::app {
namespace {

// A button's caption as the page names it: without the mark of its access key.
QString Caption(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

QString Html(const QString& text) {
    return text.toHtmlEscaped();
}

}  // namespace

QUrl StartPageUrl() {
    return QUrl(QStringLiteral("qrc:/vantrel/start_page.html"));
}

bool IsStartPage(const QUrl& url) {
    return url.matches(StartPageUrl(), QUrl::None);
}

QString StartPageHtml() {
    QFile file(QStringLiteral(":/vantrel/start_page.html"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString page = QString::fromUtf8(file.readAll());
    // The steps name the buttons by the texts they show.
    const QString go = Caption(Texts::tr("转到"));
    const QString pickContent = Caption(Texts::tr("(&1)选择内容"));
    const QString pickList = Caption(Texts::tr("(&2)选择列表"));
    const QString save = Caption(Texts::tr("(&3)保存选择区域"));
    const QString download = Caption(Texts::tr("开始下载图片"));
    const bool english = CurrentLanguage() == UiLanguage::English;
    // All at once: a text that holds "%1" itself is not filled in again.
    return page.arg(
        english ? QStringLiteral("en") : QStringLiteral("zh-CN"), Html(Texts::tr("Vantrel 开始页")),
        Html(Texts::tr("三步下载网页上的图片")),
        Html(Texts::tr("在上面的地址栏输入网页地址，按回车或点“%1”打开网页。").arg(go)),
        Html(Texts::tr("点“%1”或“%2”，在网页上点一下放图片的区域，再点“%3”：区域里的图片就列进"
                       "左边的清单。")
                 .arg(pickContent, pickList, save)),
        Html(Texts::tr("点“%1”：图片保存到以网站命名的文件夹里。").arg(download)),
        Html(Texts::tr("左边的面板可以拖动浏览器左边缘的竖条拉开，也可以在竖条上双击两次打开。")),
        Html(Texts::tr("不想标记区域？在“选项”页点“%1”：程序自己找出放图片的区域，"
                       "在“列表”页点“下载”时还会自动翻页。")
                 .arg(Texts::tr("适合大多数网站"))));
}

void ShowStartPage(WebView& view) {
    view.setHtml(StartPageHtml(), StartPageUrl());
}

std::string PageAddress(WebView& view) {
    if (IsStartPage(view.url())) return {};
    return view.CurrentAddress();
}

}  // namespace vantrel::app
