#pragma once

// libcurl's process-wide set-up, which must run once before any other libcurl call.

namespace vantrel::http {

// Safe to call from any thread, any number of times.
void InitCurlOnce();

}  // namespace vantrel::http
