#pragma once

// The texts that the Qt-free logic hands to the window (the capture's messages, the picture
// count under the checklist) are the window definition's Chinese texts; they reach the screen
// through CoreText, which gives them in the language of the window.

#include <QString>
#include <string_view>

#include "download/outcome.h"
#include "pictures/picture_facts.h"

namespace vantrel::app {

// `text` in the window's language: a message of the capture, or the count text of the picture
// list with its two numbers. Any other text comes back as it is (decoded from UTF-8).
QString CoreText(std::string_view text);

// Why a picture was not saved, in short words in the window's language ("HTTP 404",
// "超时或连接失败"
// ...); empty for a saved one.
QString FailureReason(const download::PictureReport& report);

// Why a probe found no picture at the address, in the window's language; empty when it found one.
QString NotPictureReason(const pictures::PictureFacts& facts);

}  // namespace vantrel::app
