#pragma once

// The download of every picture of the list, as the window uses it: the run (run.h), its owner
// (download_manager.h), what becomes of each picture (outcome.h) and the cancel they share
// (cancel_signal.h).

#include "download/cancel_signal.h"
#include "download/download_manager.h"
#include "download/outcome.h"
#include "download/picture_fetch.h"
#include "download/run.h"
#include "download/run_settings.h"
#include "download/sniff.h"
