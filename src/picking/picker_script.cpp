/*
 * Builds the picker's script text from kPickerScriptText once, on the first call, and hands out
 * that same string afterwards.
 */
#include "picking/picker_script.h"

#include "picking/picker_script_data.h"

namespace vantrel::picking {

const std::string& PickerScript() {
    static const std::string script(kPickerScriptText);
    return script;
}

}  // namespace vantrel::picking
