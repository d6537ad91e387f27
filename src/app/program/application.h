#pragma once

// Set-up shared by every program that shows the window: the real one, the demo driver and the
// test programs.

namespace vantrel::app {

// Before the QApplication exists: the web engine needs its sandbox switched off when it runs as
// root, the views share their GL contexts, and the heap keeps to few arenas.
void PrepareWebEngineProcess();

// Once the QApplication exists: the program's name, version, icon and desktop entry, and the
// Fusion style.
void ConfigureApplication();

}  // namespace vantrel::app
