// The lobby's thread's side of the bridges between pages and games: starts
// those the lobby asked for, hands each what its page posted, serves their
// ports, and posts back what the games said. Its wake-up descriptor is in
// the lobby's poll, so a page's input goes out at once.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "lobby/bridge.h"
#include "lobby/bridge_mail.h"
#include "lobby/lobby.h"
#include "lobby/relay.h"

class BridgeSet {
public:
    BridgeSet(uint32_t bindAddress, Lobby& lobby, RelayTable& relays, BridgeMail& mail, Lobby::Log log);
    ~BridgeSet();
    BridgeSet(const BridgeSet&) = delete;
    BridgeSet& operator=(const BridgeSet&) = delete;

    // The descriptors to wait on: the wake-up first, then each bridge's port.
    void addTo(std::vector<pollfd>& fds) const;
    // Everything due (under the lobby's lock); true when the pages have mail.
    bool serve(int64_t nowMs);

private:
    struct Entry {
        std::unique_ptr<Bridge> bridge;
        uint32_t page = 0;
        std::string code;
    };
    void start();
    void deliver(int64_t nowMs);
    void finish();

    uint32_t bindAddress_;
    Lobby& lobby_;
    RelayTable& relays_;
    BridgeMail& mail_;
    Lobby::Log log_;
    int wakeFd_ = -1;
    std::map<size_t, Entry> bridges_;  // by relay slot
};
