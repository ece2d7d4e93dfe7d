// Asks the router to forward a host's UDP port from its public address, so
// that a joiner outside can reach the host by that address: NAT-PMP first
// (one datagram to the gateway), else UPnP IGD. The mapping has a lease,
// renewed while it lives, so that a host that dies leaves it open a few
// minutes at most; the destructor removes it. Routers answer slowly or not
// at all, so all of it runs on a thread of its own and the frame loop only
// looks at the outcome.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace port_mapping {

constexpr uint32_t leaseSeconds = 300;

struct Outcome {
    bool mapped = false;
    std::string address;  // "a.b.c.d:port" on the router's public side
    std::string how;      // "NAT-PMP" or "UPnP"
};

class Mapping {
public:
    explicit Mapping(uint16_t port);
    // Removes the mapping, waiting for the router to answer that; does not
    // wait for a router still being asked.
    ~Mapping();
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    // Once the router has answered, or every way has been tried.
    std::optional<Outcome> outcome() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace port_mapping
