/*
 * Asks glibc's allocator to hand free heap pages back to the system.
 */
#include "app/memory.h"

#include <malloc.h>

namespace vantrel::app {

void TrimWorkingSet() {
    malloc_trim(0);
}

}  // namespace vantrel::app
