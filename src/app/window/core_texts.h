#pragma once

// The window's words for what the Qt-free logic reports. The logic hands over values (the picture
// counts, a picture's outcome, a probe's verdict), worded here in the language of the window; only
// the capture's messages come as the window definition's Chinese texts, named constants of the
// capture, which CoreText gives in the language of the window.

#include <QString>
#include <string_view>

#include "download/outcome.h"
#include "pictures/picture_facts.h"
#include "pictures/picture_list.h"

namespace vantrel::app {

// `text` in the window's language when it is a message of the capture (picking::kMessageTitle
// ...). Any other text comes back as it is (decoded from UTF-8).
QString CoreText(std::string_view text);

// 标签7's text for the counts: "共12张图片 5张待下载" in Chinese.
QString PictureCountLabel(pictures::PictureCounts counts);

// Why a picture was not saved, in short words in the window's language ("HTTP 404",
// "超时或连接失败"
// ...); empty for a saved one.
QString FailureReason(const download::PictureReport& report);

// Why a probe found no picture at the address, in the window's language; empty when it found one.
QString NotPictureReason(const pictures::PictureFacts& facts);

}  // namespace vantrel::app
