// Reaching the lobby from a game, for players and watchers alike: the
// lobby's name looked up off the frame loop, then the errand handed to the
// transport's lobby client. A lobby not found or not answering in time is
// given up, with the words a player is shown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "online/lobby_client.h"
#include "online/name_lookup.h"

class Transport;

struct LobbyPlace {
    std::string host;
    uint16_t port = lobby::defaultPort;
    int64_t answerMs = 3000;  // from the start, for the name and the lobby together
};

class LobbyReach {
public:
    LobbyReach(LobbyPlace place, LobbyClient::Errand errand, std::string code, int64_t startedMs);

    // Once a tick until it is done: false while the lobby's name is still
    // being found; true once the errand is with the transport's lobby
    // client, or the lobby was given up (problem() says why).
    bool step(Transport& transport, int64_t nowMs);
    const std::string& problem() const { return problem_; }

private:
    LobbyPlace place_;
    LobbyClient::Errand errand_;
    std::string code_;
    int64_t startedMs_;
    std::optional<NameLookup> lookup_;
    std::string problem_;
};
