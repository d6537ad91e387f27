#include "support/hanging_resolver.h"

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace vantrel::testing {

namespace {

struct Hanging {
    std::mutex mutex;
    std::condition_variable released;
    unsigned long generation = 0;
    int started = 0;
};

// Never destroyed: a lookup may still hang on a thread of the resolver while the program ends.
Hanging& State() {
    static Hanging* state = new Hanging;
    return *state;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

int Hang() {
    Hanging& state = State();
    std::unique_lock lock(state.mutex);
    ++state.started;
    const unsigned long generation = state.generation;
    state.released.wait_for(lock, std::chrono::seconds(20),
                            [&] { return state.generation != generation; });
    return EAI_NONAME;
}

}  // namespace

int HangingLookupsStarted() {
    Hanging& state = State();
    std::lock_guard lock(state.mutex);
    return state.started;
}

void ReleaseHangingLookups() {
    Hanging& state = State();
    {
        std::lock_guard lock(state.mutex);
        ++state.generation;
    }
    state.released.notify_all();
}

}  // namespace vantrel::testing

// Takes the place of the C library's function for the whole test program (the C library's own is
// found behind it); libcurl's resolver threads call it.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
    if (node != nullptr && vantrel::testing::kHangingHost == node) {
        return vantrel::testing::Hang();
    }
    static const auto next =
        reinterpret_cast<vantrel::testing::GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (next == nullptr) return EAI_SYSTEM;
    return next(node, service, hints, result);
}
