/*
 * Runs the lobby's UDP side in one loop. Each serveOnce() waits for the ENet host, the relay
 * sockets and the bridges, then feeds what arrived to lobby_ and relays_, which decide, and sends
 * what they answer. relaySockets_ runs parallel to the slots of relays_, with -1 for no socket:
 * flush() opens sockets for new slots and expireRelays() closes them. The web side, if there is
 * one, is handed the same lobby_ and lobbyLock_, so the loop holds that lock whenever it works on
 * them. start() must succeed before run().
 */
#include "lobby/server.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <utility>

namespace {

// The lobby's messages are tens of bytes: ENet keeps no more than this for a
// peer, whatever a stranger sends.
constexpr size_t maxMessage = 256;
constexpr size_t maxWaitingData = 4096;
constexpr size_t connectionsPerAddress = 32;
constexpr size_t enetPeers = 4000;  // ENet's own ceiling is 4095
// Datagrams one relay socket may hand over a round, so one busy match cannot
// starve the others.
constexpr int relayBurst = 64;

void logLine(const std::string& line) {
    std::fprintf(stderr, "hollowdrawn-lobby: %s\n", line.c_str());
    std::fflush(stderr);
}

// An Endpoint keeps the address in network order but the port in host order, as ENet does, so only
// the port is converted here and in socketAddress().
lobby::Endpoint endpointOf(const sockaddr_in& a) { return {a.sin_addr.s_addr, ntohs(a.sin_port)}; }

sockaddr_in socketAddress(lobby::Endpoint e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = e.host;
    a.sin_port = htons(e.port);
    return a;
}

// ENet calls this for each datagram before reading it; 1 means that it is dealt with and ENet must
// not look at it, 0 lets it through.
int dropRaw(ENetHost* host, ENetEvent*) {
    // Punches and binds belong on the relay ports, never here.
    return lobby::isRaw(host->receivedData, host->receivedDataLength) ? 1 : 0;
}

}  // namespace

int64_t lobbyClockMs() {
    // A steady clock, so setting the machine's time neither expires rooms and relays nor keeps
    // them alive.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LobbyServer::LobbyServer(const LobbyOptions& options, Lobby::Log log)
    : options_(options),
      log_(log ? std::move(log) : Lobby::Log(logLine)),
      relays_(options.firstRelayPort, options.relayPorts, RelayTable::Limits{}),
      lobby_(options.limits, relays_, log_),
      relaySockets_(options.relayPorts, -1),
      bridges_(options.bindAddress, lobby_, relays_, bridgeMail_, log_) {}

LobbyServer::~LobbyServer() {
    // The web server goes first: it was handed lobby_, lobbyLock_ and bridgeMail_, which have to
    // outlive it.
    web_.reset();
    for (int fd : relaySockets_) {
        if (fd >= 0) close(fd);
    }
    if (host_ != nullptr) enet_host_destroy(host_);
}

bool LobbyServer::start(std::string& error) {
    if (enet_initialize() != 0) {
        error = "the network library could not start";
        return false;
    }
    ENetAddress address{};
    address.host = options_.bindAddress;
    address.port = options_.port;
    // One channel, and no bandwidth limit in either direction.
    host_ = enet_host_create(&address, enetPeers, 1, 0, 0);
    if (host_ == nullptr) {
        error = options_.bindAddress == 0 ? "UDP port " + std::to_string(options_.port) + " is in use or not allowed"
                                          : lobby::toString({options_.bindAddress, options_.port}) +
                                                " is in use, not allowed, or not an address of this machine";
        return false;
    }
    host_->checksum = enet_crc32;  // as the game's host: both ends must agree
    host_->intercept = dropRaw;
    host_->maximumPacketSize = maxMessage;
    host_->maximumWaitingData = maxWaitingData;
    host_->duplicatePeers = connectionsPerAddress;
    // Without a folder web_ stays null, which the loop tests before using it.
    if (options_.web.folder.empty()) return true;
    web_ = std::make_unique<WebServer>(options_.web, lobby_, lobbyLock_, bridgeMail_);
    return web_->start(error);
}

uint16_t LobbyServer::port() const { return host_ == nullptr ? 0 : host_->address.port; }

bool LobbyServer::openRelaySocket(size_t slot) {
    if (relaySockets_[slot] >= 0) return true;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const sockaddr_in a = socketAddress({options_.bindAddress, relays_.port(slot)});
    // Binding to the chosen address also makes relayed datagrams leave from it.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        log_("relay port " + std::to_string(relays_.port(slot)) + " cannot be opened");
        close(fd);
        return false;
    }
    relaySockets_[slot] = fd;
    return true;
}

void LobbyServer::serveEnet(int64_t nowMs) {
    ENetEvent e;
    while (enet_host_service(host_, &e, 0) > 0) {
        // A peer's id is its index in ENet's array, which flush() uses to find it again. ENet
        // reuses the place for later connections.
        const auto peer = static_cast<PeerId>(e.peer - host_->peers);
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            // A peer that stops acknowledging is given up after 5 to 10 seconds; 0 keeps ENet's
            // default for the retry limit.
            enet_peer_timeout(e.peer, 0, 5000, 10000);
            lobby_.connected(peer, {e.peer->address.host, e.peer->address.port}, nowMs, e.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            lobby_.received(peer, e.packet->data, e.packet->dataLength, nowMs);
            enet_packet_destroy(e.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT: lobby_.disconnected(peer); break;
        case ENET_EVENT_TYPE_NONE: break;
        }
        // After every event, so that answers reach the peer they were meant for before a later
        // event can put someone else in its place.
        flush();
    }
}

void LobbyServer::flush() {
    for (Lobby::Outgoing& o : lobby_.takeOutgoing()) {
        // An id beyond ENet's array has no ENet peer to send to.
        if (o.peer >= host_->peerCount) continue;
        ENetPeer* p = &host_->peers[o.peer];
        if (!o.bytes.empty()) {
            ENetPacket* packet = enet_packet_create(o.bytes.data(), o.bytes.size(), ENET_PACKET_FLAG_RELIABLE);
            // ENet owns the packet only once the send succeeds; after a failure it must be freed
            // here.
            if (packet != nullptr && enet_peer_send(p, 0, packet) != 0) enet_packet_destroy(packet);
        }
        // The later kind of disconnect lets queued messages go out first, such as the one that
        // says why.
        if (o.close) enet_peer_disconnect_later(p, 0);
    }
    // A relay a message just offered must be listening before the players bind.
    for (size_t slot = 0; slot < relaySockets_.size(); ++slot) {
        if (relaySockets_[slot] < 0 && relays_.isOpen(slot) && !relays_.isBridge(slot)) openRelaySocket(slot);
    }
}

void LobbyServer::serveRelay(size_t slot, int64_t nowMs) {
    uint8_t buffer[2048];
    for (int i = 0; i < relayBurst; ++i) {
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        const ssize_t n = recvfrom(relaySockets_[slot], buffer, sizeof buffer, MSG_TRUNC,
                                   reinterpret_cast<sockaddr*>(&from), &fromSize);
        // The socket does not block, so an error here usually means that the queue is empty. After
        // relayBurst datagrams the rest wait for the next round.
        if (n < 0) return;
        // MSG_TRUNC gives a datagram's real size: one larger than the buffer
        // is far beyond anything the game sends, and goes no further.
        const size_t size = static_cast<size_t>(n);
        if (size > sizeof buffer) continue;
        const RelayTable::Action a = relays_.datagram(slot, endpointOf(from), buffer, size, nowMs);
        if (a.kind == RelayTable::Action::Kind::Drop) continue;
        const sockaddr_in to = socketAddress(a.to);
        const void* data =
            a.kind == RelayTable::Action::Kind::Forward ? static_cast<const void*>(buffer) : a.answer.data();
        const size_t length = a.kind == RelayTable::Action::Kind::Forward ? size : a.answer.size();
        // Sent from the socket the datagram came in on, so each player sees the relay's port as
        // the sender and ENet accepts it as its peer. A failed send counts as a lost datagram,
        // which UDP allows anyway.
        sendto(relaySockets_[slot], data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

void LobbyServer::expireRelays(int64_t nowMs) {
    // expire() has already emptied these slots. The socket must go with them, or the port would
    // keep listening for a match that is over.
    for (const RelayTable::Closed& c : relays_.expire(nowMs)) {
        if (relaySockets_[c.slot] >= 0) close(relaySockets_[c.slot]);
        relaySockets_[c.slot] = -1;
        log_("relay port " + std::to_string(c.port) + " closed" + (c.bound ? "" : " (never bound by both)") + ": " +
             std::to_string(c.bytes) + " bytes relayed, " + std::to_string(c.dropped) + " datagrams dropped");
    }
}

void LobbyServer::serveOnce(int waitMs) {
    std::vector<pollfd> fds;
    std::vector<size_t> slots;
    // ENet's socket is entry 0 and the relays follow, so fds[i] belongs to slots[i - 1]: with
    // slots 3 and 7 open, fds[2] is slot 7. The bridges add theirs behind.
    fds.push_back({static_cast<int>(host_->socket), POLLIN, 0});
    for (size_t slot = 0; slot < relaySockets_.size(); ++slot) {
        if (relaySockets_[slot] < 0) continue;
        fds.push_back({relaySockets_[slot], POLLIN, 0});
        slots.push_back(slot);
    }
    const size_t relayFds = fds.size();
    bridges_.addTo(fds);
    poll(fds.data(), fds.size(), waitMs);
    // Taken after the wait, so the web side is not shut out while nothing happens. The clock is
    // read under the lock, so time spent waiting for it counts.
    const std::lock_guard<std::mutex> held(lobbyLock_);
    const int64_t now = lobbyClockMs();
    for (size_t i = 1; i < relayFds; ++i) {
        // Any event will do, not just POLLIN: recvfrom also clears a socket error, which would
        // otherwise wake poll at once every round.
        if (fds[i].revents != 0) serveRelay(slots[i - 1], now);
    }
    serveEnet(now);
    lobby_.tick(now);
    expireRelays(now);
    // tick() may have queued messages without any ENet event, and these would wait for the next
    // one.
    flush();
    enet_host_flush(host_);
    if (bridges_.serve(now) && web_) web_->wake();
}

void LobbyServer::run(const volatile std::sig_atomic_t& stop) {
    log_("listening on " + std::to_string(port()));
    if (web_) log_("serving " + options_.web.folder + " on " + std::to_string(options_.web.port));
    // ENet resends and pings on its own clock: wake at least this often.
    constexpr int waitMs = 20;
    while (stop == 0) serveOnce(waitMs);
    log_("stopping");
}
