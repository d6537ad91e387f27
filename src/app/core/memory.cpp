#include "app/core/memory.h"

#include <malloc.h>

namespace vantrel::app {

void TrimWorkingSet() {
    malloc_trim(0);
}

void LimitHeapArenas() {
    mallopt(M_ARENA_MAX, 2);
}

}  // namespace vantrel::app
