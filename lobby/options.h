// hollowdrawn-lobby's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lobby/lobby.h"
#include "lobby/web_server.h"

struct LobbyOptions {
    uint16_t port = 27726;
    // The address its ports are bound to, in network order; 0: every one,
    // answering from whichever the route to the player picks.
    uint32_t bindAddress = 0;
    uint16_t firstRelayPort = 27727;
    uint16_t relayPorts = 256;  // relayed matches at once
    LobbyLimits limits;
    WebOptions web;  // its folder empty: no web side
    bool httpPortGiven = false;
    bool help = false;
    bool version = false;
};

// False with `error` (one line naming the switch) on a malformed command line.
bool parseLobbyOptions(const std::vector<std::string>& args, LobbyOptions& options, std::string& error);
// What --help prints.
std::string lobbyUsage();
