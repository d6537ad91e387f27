#pragma once

// The element picker that 按钮7 and 按钮11 install in the page of the current tab. It outlines
// the element under the pointer and, on a click, leaves "x,y,scrollTop,scrollLeft" in a hidden
// div with id "xxyy". Its source is picker_script.js.

#include <string>

namespace vantrel::picking {

// The script text, to be run in the page's own script context (its handlers and state must
// persist in the page after the call returns).
const std::string& PickerScript();

}  // namespace vantrel::picking
