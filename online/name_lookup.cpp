/*
 * Reads a dotted IPv4 address on the spot and passes other names to ENet, on a detached thread
 * except in a page, leaving the result in a mutex-guarded block that answer() polls.
 */
#include "online/name_lookup.h"

#include <enet/enet.h>

#include <mutex>
#include <thread>

#include "online/system_sockets.h"

struct NameLookup::Shared {
    std::mutex mutex;
    std::optional<Answer> answer;
};

NameLookup::NameLookup(const std::string& name) : shared_(std::make_shared<Shared>()) {
    in_addr written{};
    if (inet_pton(AF_INET, name.c_str(), &written) == 1) {
        shared_->answer = Answer{true, written.s_addr};
        return;
    }
    // Captures the shared block, not this: the object may be gone before the look-up ends.
    auto look = [shared = shared_, name] {
        ENetAddress address{};
        const bool found = !name.empty() && enet_address_set_host(&address, name.c_str()) == 0;
        // Locked only after the look-up, so answer() never waits for it.
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->answer = Answer{found, address.host};
    };
#ifdef __EMSCRIPTEN__
    look();  // a page has no threads; its look-up does not block anyway
#else
    std::thread(look).detach();
#endif
}

std::optional<NameLookup::Answer> NameLookup::answer() const {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->answer;
}
