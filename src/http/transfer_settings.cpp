/*
 * Holds the trusted certificate file path in one heap object that is never destroyed, guarded by
 * its own mutex, so SetCaFile and TrustedCaFilePath may be called from any thread.
 */
#include "http/transfer_settings.h"

#include <mutex>
#include <utility>

namespace vantrel::http {

namespace {

struct CaFile {
    std::mutex mutex;
    std::string path;
};

CaFile& TrustedCaFile() {
    static CaFile* file = new CaFile;
    return *file;
}

}  // namespace

void SetCaFile(std::string path) {
    CaFile& ca = TrustedCaFile();
    std::lock_guard lock(ca.mutex);
    ca.path = std::move(path);
}

std::string TrustedCaFilePath() {
    CaFile& ca = TrustedCaFile();
    std::lock_guard lock(ca.mutex);
    return ca.path;
}

}  // namespace vantrel::http
