// The addresses this machine has on its own networks, for a joiner behind
// the same router to reach it without going out and back in.
#pragma once

#include <cstdint>
#include <vector>

#include "online/lobby_protocol.h"

// Every IPv4 address of an interface that is up, loopback aside, with `port`.
std::vector<lobby::Endpoint> localAddresses(uint16_t port);

// The broadcast address of every IPv4 network of an interface that is up,
// loopback aside (network byte order): where a beacon reaches that network.
std::vector<uint32_t> localBroadcasts();
