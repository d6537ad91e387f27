#include "app/core/memory.h"

#include <malloc.h>

namespace vantrel::app {

void TrimWorkingSet() {
    malloc_trim(0);
}

void LimitHeapArenas() {
    mallopt(M_ARENA_MAX, 2);
    // No deferred frees of small blocks: a checklist rebuild frees the million small strings of its
    // snapshot on a worker, and the heap would otherwise sweep them up all at once on whichever
    // thread next asks for a big block, often the GUI thread in the middle of a frame.
    mallopt(M_MXFAST, 0);
}

}  // namespace vantrel::app
