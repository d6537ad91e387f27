#pragma once

namespace vantrel::app {

// Hands freed heap memory back to the system, so that the resident size stays low while several
// browsers come and go.
void TrimWorkingSet();

}  // namespace vantrel::app
