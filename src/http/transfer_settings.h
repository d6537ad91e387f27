#pragma once

// What every transfer of the process shares, whoever starts it (the engine, the internet layer):
// the cap on a body, the time a connection may take to set up, and the certificates trusted for
// https.

#include <cstddef>
#include <string>

namespace vantrel::http {

inline constexpr std::size_t kMaxBodyBytes = std::size_t{256} * 1024 * 1024;
inline constexpr long kConnectTimeoutSeconds = 30;

// Certificates trusted for https, as a PEM file; empty (the default) trusts the system's.
void SetCaFile(std::string path);
// The PEM file of trusted certificates (SetCaFile); empty: the system's.
std::string TrustedCaFilePath();

}  // namespace vantrel::http
