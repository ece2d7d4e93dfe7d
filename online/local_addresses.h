// The addresses this machine has on its own networks, for a joiner behind
// the same router to reach it without going out and back in.
#pragma once

#include <cstdint>
#include <vector>

#include "online/lobby_protocol.h"

// Every IPv4 address of an interface that is up, loopback aside, with `port`.
std::vector<lobby::Endpoint> localAddresses(uint16_t port);
