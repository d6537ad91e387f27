#pragma once

// The program ends on SIGTERM (a desktop session's logout, `kill`), SIGINT (Ctrl+C in the
// terminal it was started from) and SIGHUP (that terminal closed) as on a click on the window's
// close button: the pending pictures are written, downloads under way are cancelled, their
// temporaries removed, and the program leaves its event loop. Without this, those signals end
// the process on the spot, and whatever a close would have saved is lost.

class QWidget;

namespace vantrel::app {

// Closes `window` on the GUI thread when one of the three signals arrives. Call once, from the GUI
// thread, before the event loop runs; `window` must outlive the event loop. A second signal while
// the close is under way changes nothing.
void CloseOnExitSignals(QWidget* window);

}  // namespace vantrel::app
