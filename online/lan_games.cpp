/*
 * Sends beacons for a waiting host and gathers those of others, over non-blocking ENet datagram
 * sockets. Announcer::tick broadcasts an encoded beacon once the interval is up; Finder::poll
 * drains its socket, decodes what it reads and passes good beacons to heard, which adds or
 * refreshes a game. A socket that could not be opened is kept as -1, and both classes then do
 * nothing rather than fail.
 */
#include "online/lan_games.h"

#include <enet/enet.h>

#include <algorithm>
#include <utility>

#include "online/local_addresses.h"
#include "online/system_sockets.h"

namespace lan {

namespace {

// A finder's socket is bound (to `port`, 0 for any), an announcer's not.
intptr_t openSocket(bool broadcast, bool bind, uint16_t port) {
    // Runs on the first call only, and a failure is remembered: later calls return -1 without
    // trying again.
    static const bool ready = enet_initialize() == 0;
    if (!ready) return -1;
    const ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL) return -1;
    // Without this a read with nothing waiting would stall the frame loop.
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    if (broadcast) enet_socket_set_option(s, ENET_SOCKOPT_BROADCAST, 1);
    if (bind) {
        // Several finders on one machine each get every broadcast.
        enet_socket_set_option(s, ENET_SOCKOPT_REUSEADDR, 1);
        ENetAddress any{ENET_HOST_ANY, port};
        if (enet_socket_bind(s, &any) != 0) {
            enet_socket_destroy(s);
            return -1;
        }
    }
    return static_cast<intptr_t>(s);
}

void closeSocket(intptr_t s) {
    if (s != -1) enet_socket_destroy(static_cast<ENetSocket>(s));
}

}  // namespace

const char* unavailableHere() { return ""; }

std::string thisMachineName() {
    char name[256] = {};
    // The last byte is held back and stays zero, so a name that fills the buffer is still
    // terminated.
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "HOST";
    std::string whole(name);
    // "desk.home" becomes "DESK"; without a dot, find gives npos and the whole name is kept.
    return cleanName(whole.substr(0, whole.find('.')));  // the machine, not its domain
}

Announcer::Announcer(uint16_t gamePort, std::string name, uint16_t port)
    : socket_(openSocket(true, false, 0)), gamePort_(gamePort), port_(port), name_(std::move(name)) {}

Announcer::~Announcer() { closeSocket(socket_); }

void Announcer::tick(int64_t nowMs) {
    // nextMs_ starts at 0, so the first tick announces at once.
    if (socket_ == -1 || nowMs < nextMs_) return;
    if (startedMs_ < 0) startedMs_ = nowMs;
    // Counted from now and not from the missed time, so a long stall is followed by one beacon and
    // not a burst.
    nextMs_ = nowMs + announceEveryMs;
    Beacon b;
    b.port = gamePort_;
    // Capped before narrowing: 70000 seconds would otherwise wrap round to 4464.
    b.waitedSeconds = static_cast<uint16_t>(std::min<int64_t>((nowMs - startedMs_) / 1000, UINT16_MAX));
    b.name = name_;
    std::vector<uint8_t> bytes = encode(b);
    ENetBuffer buffer{};
    buffer.data = bytes.data();
    buffer.dataLength = bytes.size();
    // Networks come and go while a host waits (a cable, a wireless link).
    for (uint32_t broadcast : localBroadcasts()) {
        const ENetAddress to{broadcast, port_};
        if (enet_socket_send(static_cast<ENetSocket>(socket_), &to, &buffer, 1) > 0) ++sent_;
    }
}

Finder::Finder(uint16_t port) : socket_(openSocket(false, true, port)) {}

Finder::~Finder() { closeSocket(socket_); }

bool Finder::listening() const { return socket_ != -1; }

uint16_t Finder::port() const {
    // Asks the socket itself, because a finder opened with port 0 learns its port only from the
    // bind.
    ENetAddress bound{};
    if (socket_ == -1 || enet_socket_get_address(static_cast<ENetSocket>(socket_), &bound) != 0) return 0;
    return bound.port;
}

void Finder::poll(int64_t nowMs) {
    // Done before reading, so that a place freed here can go to a newcomer in the same poll.
    std::erase_if(games_, [&](const Game& g) { return nowMs - g.heardMs >= forgetAfterMs; });
    if (socket_ == -1) return;
    // The spare byte lets a datagram one byte too long show its real size, which decode then
    // refuses.
    uint8_t bytes[maxBeaconBytes + 1];
    for (size_t i = 0; i < maxReadsPerPoll; ++i) {
        ENetAddress from{};
        ENetBuffer buffer{};
        buffer.data = bytes;
        buffer.dataLength = sizeof bytes;
        const int got = enet_socket_receive(static_cast<ENetSocket>(socket_), &from, &buffer, 1);
        if (got == 0) return;  // nothing more waiting
        ++read_;
        // Below 0: an error, or a datagram longer than any beacon.
        const std::optional<Beacon> beacon = got > 0 ? decode(bytes, static_cast<size_t>(got)) : std::nullopt;
        if (!beacon) {
            ++refused_;
            continue;
        }
        // The port comes from the beacon, since the datagram's own source port is that of the
        // announcer's socket and not of the game.
        heard(lobby::Endpoint{from.host, beacon->port}, *beacon, nowMs);
    }
}

// A game is known by address and port together, so two hosts on one machine are two entries.
// Refreshing in place keeps the list in the order first heard, and a full list still refreshes the
// games it has.
void Finder::heard(lobby::Endpoint from, const Beacon& beacon, int64_t nowMs) {
    auto known = std::find_if(games_.begin(), games_.end(), [&](const Game& g) { return g.at == from; });
    if (known == games_.end()) {
        if (games_.size() >= maxGames) {
            ++refused_;
            return;
        }
        games_.push_back(Game{from, "", 0, 0});
        // Taken afresh, since push_back may have moved the elements.
        known = games_.end() - 1;
    }
    known->name = beacon.name;
    known->waitedSeconds = beacon.waitedSeconds;
    known->heardMs = nowMs;
}

}  // namespace lan
