// Games on this machine's own networks, without a lobby: a waiting host
// announces itself with a beacon on each IPv4 network now and then, and a
// finder listens for beacons and keeps the games it hears. Nothing here
// waits; both are polled from the frame loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "online/lan_beacon.h"
#include "online/lobby_protocol.h"

namespace lan {

constexpr int64_t announceEveryMs = 1000;
// A game not heard for this long has stopped waiting.
constexpr int64_t forgetAfterMs = 3 * announceEveryMs;
// A screenful; more, and the newcomers wait for a place.
constexpr size_t maxGames = 6;
// Datagrams read in one poll at most: a flood costs a frame no more than this.
constexpr size_t maxReadsPerPoll = 64;

// Why games on this network cannot be found from here; empty where they can.
const char* unavailableHere();

// This machine's name as the beacon gives it.
std::string thisMachineName();

class Announcer {
public:
    // Announces the game waiting on UDP `gamePort`; `port` is the beacon's
    // own (tests point it elsewhere).
    Announcer(uint16_t gamePort, std::string name, uint16_t port = beaconPort);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // Sends the beacon to every network when one is due.
    void tick(int64_t nowMs);
    uint64_t sent() const { return sent_; }

private:
    intptr_t socket_;
    uint16_t gamePort_;
    uint16_t port_;
    std::string name_;
    int64_t startedMs_ = -1;
    int64_t nextMs_ = 0;
    uint64_t sent_ = 0;
};

struct Game {
    lobby::Endpoint at;  // the beacon's sender, with the port it names
    std::string name;
    uint16_t waitedSeconds = 0;  // as of heardMs
    int64_t heardMs = 0;
};

class Finder {
public:
    // Listens on the beacon port beside any other finder on this machine
    // (0: a free port, for tests).
    explicit Finder(uint16_t port = beaconPort);
    ~Finder();
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;

    bool listening() const;
    uint16_t port() const;
    // Reads what arrived (at most maxReadsPerPoll datagrams) and forgets
    // the games gone quiet.
    void poll(int64_t nowMs);
    // The games heard, oldest first.
    const std::vector<Game>& games() const { return games_; }
    uint64_t datagramsRead() const { return read_; }
    uint64_t refused() const { return refused_; }  // damaged, or no room for another game

private:
    void heard(lobby::Endpoint from, const Beacon& beacon, int64_t nowMs);

    intptr_t socket_;
    std::vector<Game> games_;
    uint64_t read_ = 0;
    uint64_t refused_ = 0;
};

}  // namespace lan
