#pragma once

namespace vantrel::app {

// Hands freed heap memory back to the system, so that the resident size stays low while several
// browsers come and go.
void TrimWorkingSet();

// Keeps the heap in few arenas. Each new thread (a checklist rebuild, a fetch, the engine's own)
// would otherwise get an arena of its own, which keeps what the thread freed: with the big texts
// of captures passing through them, the resident size would grow step by step. Call it at start,
// before threads are made.
void LimitHeapArenas();

}  // namespace vantrel::app
