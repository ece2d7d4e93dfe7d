#include "online/transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "online/local_addresses.h"
#include "online/protocol.h"
#include "online/system_sockets.h"
#include "online/unreadable_datagram.h"

namespace {

constexpr size_t channels = 2;  // 0 reliable, 1 unreliable
// A host: the opponent, its watchers, and visitors being greeted or turned
// away. A joiner or a watcher talks to its host only.
constexpr size_t hostSlots = 16;
constexpr size_t joinSlots = 1;
constexpr size_t lobbySlots = 1;  // the connection to the lobby, when there is one
// Connections from one IP address at once: a player and a full audience
// behind one router, and one more to be told the audience is full. The
// rest of the slots stay free for others.
constexpr size_t connectionsPerAddress = 10;
// ENet gathers a fragmented message only up to this size, and holds at most
// this much for a peer waiting to be read: a few times the largest message.
constexpr size_t largestPacket = 4 * protocol::maxMessageBytes;
constexpr size_t mostWaiting = 64 * protocol::maxMessageBytes;
// A connection whose handshake has not finished within this long is let go.
constexpr uint32_t handshakeMs = 1000;

// ENet's own give-up time for a peer that stops answering: a backstop
// behind the match's own, shorter watchdog.
constexpr enet_uint32 enetTimeoutMinMs = 8000;
constexpr enet_uint32 enetTimeoutMaxMs = 12000;

// Screens of the hosts alive; ENet's intercept callback has no user data.
std::vector<Transport::Screen*> screens;

Transport::Screen* screenOf(ENetHost* host) {
    for (Transport::Screen* s : screens) {
        if (s->host == host) return s;
    }
    return nullptr;
}

const ENetPeer* connectionOf(const ENetHost* host) {
    for (size_t i = 0; i < host->peerCount; ++i) {
        const ENetPeer& p = host->peers[i];
        if (p.state != ENET_PEER_STATE_DISCONNECTED && p.address.host == host->receivedAddress.host &&
            p.address.port == host->receivedAddress.port) {
            return &p;
        }
    }
    return nullptr;
}

// A datagram that opens a connection names no peer of ours yet.
bool isConnectionAttempt(const ENetHost* host) {
    if (host->receivedDataLength < sizeof(enet_uint16)) return false;
    const auto header = static_cast<enet_uint16>(host->receivedData[0] << 8 | host->receivedData[1]);
    const enet_uint16 peerId = header & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
    return peerId == ENET_PROTOCOL_MAXIMUM_PEER_ID;
}

int screenDatagram(ENetHost* host, ENetEvent*) {
    Transport::Screen* screen = screenOf(host);
    if (screen == nullptr) return 0;
    // Punches and relay datagrams come from addresses with no connection;
    // the lobby client checks their token. ENet would only drop them.
    if (lobby::isRaw(host->receivedData, host->receivedDataLength)) {
        if (screen->lobby == nullptr ||
            !screen->lobby->handleRaw({host->receivedAddress.host, host->receivedAddress.port}, host->receivedData,
                                      host->receivedDataLength, screen->nowMs)) {
            ++screen->dropped;
        }
        return 1;
    }
    if (const ENetPeer* from = connectionOf(host)) {
        if (!carriesTooLongMessage(*host, *from)) return 0;
        const std::pair<uint32_t, uint16_t> address{from->address.host, from->address.port};
        if (std::find(screen->unreadable.begin(), screen->unreadable.end(), address) == screen->unreadable.end()) {
            screen->unreadable.push_back(address);
        }
        return 1;
    }
    if (isConnectionAttempt(host) && screen->attempts.allow(ntohl(host->receivedAddress.host), host->serviceTime))
        return 0;
    ++screen->dropped;
    return 1;  // handled: ENet never sees it
}

bool initialiseEnet(std::string& error) {
    static const bool ok = enet_initialize() == 0;
    if (!ok) error = "the network library could not start";
    return ok;
}

// Private, loopback and link-local addresses: the other machine is on this network.
bool onThisNetwork(uint32_t hostInNetworkOrder) {
    const uint32_t a = ntohl(hostInNetworkOrder);
    const auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x7F000000, 8) || in(0xA9FE0000, 16);
}

bool isHalfMade(const ENetPeer& p) {
    return p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
           p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

}  // namespace

Transport::~Transport() {
    lobby_.reset();  // lets go of its connection while the host is there
    if (host_ == nullptr) return;
    for (ENetPeer* p : peers_) {
        if (p != nullptr) enet_peer_reset(p);
    }
    std::erase(screens, &screen_);
    enet_host_destroy(host_);
}

bool Transport::openHost(uint32_t bindTo, uint16_t port, size_t slots, std::string& error) {
    if (!initialiseEnet(error)) return false;
    // Bound even for a joiner, so that the lobby learns the socket's own port.
    ENetAddress address{};
    address.host = bindTo;
    address.port = port;
    host_ = enet_host_create(&address, slots + lobbySlots, channels, 0, 0);
    if (host_ == nullptr) {
        error =
            port == 0 ? "cannot open a UDP socket" : "UDP port " + std::to_string(port) + " is in use or not allowed";
        return false;
    }
    screen_.host = host_;
    screens.push_back(&screen_);
    host_->checksum = enet_crc32;  // a corrupted datagram is dropped, not read
    host_->intercept = screenDatagram;
    host_->maximumPacketSize = largestPacket;
    host_->maximumWaitingData = mostWaiting;
    return true;
}

bool Transport::listen(uint16_t port, std::string& error) {
    if (!openHost(ENET_HOST_ANY, port, hostSlots, error)) return false;
    listening_ = true;
    host_->duplicatePeers = connectionsPerAddress;
    handshakeSince_.assign(host_->peerCount, 0);
    return true;
}

bool Transport::open(std::string& error, const std::string& from) {
    ENetAddress local{};
    local.host = ENET_HOST_ANY;
    if (!from.empty() && enet_address_set_host_ip(&local, from.c_str()) != 0) {
        error = "no such local address " + from;
        return false;
    }
    return openHost(local.host, 0, joinSlots, error);
}

bool Transport::connect(const std::string& hostName, uint16_t port, std::string& error, const std::string& from) {
    if (!initialiseEnet(error)) return false;
    ENetAddress address{};
    if (hostName.empty() || enet_address_set_host(&address, hostName.c_str()) != 0) {
        error = "cannot find the machine " + hostName;
        return false;
    }
    return open(error, from) && connectTo({address.host, port}, error);
}

bool Transport::connectTo(lobby::Endpoint at, std::string& error) {
    ENetAddress address{};
    address.host = at.host;
    address.port = at.port;
    ENetPeer* peer = enet_host_connect(host_, &address, channels, 0);
    if (peer == nullptr) {
        error = "cannot start a connection";
        return false;
    }
    enet_peer_timeout(peer, 0, enetTimeoutMinMs, enetTimeoutMaxMs);
    peers_.push_back(peer);
    return true;
}

void Transport::meet(lobby::Endpoint lobbyAddress, LobbyClient::Errand errand, const std::string& code, int64_t reachMs,
                     int64_t nowMs) {
    LobbyClient::Settings settings;
    settings.lobby = lobbyAddress;
    settings.locals = localAddresses(port());
    settings.reachMs = reachMs;
    lobby_ = std::make_unique<LobbyClient>(host_, settings);
    screen_.lobby = lobby_.get();
    screen_.nowMs = nowMs;
    switch (errand) {
    case LobbyClient::Errand::Host: lobby_->openRoom(nowMs); break;
    case LobbyClient::Errand::Join: lobby_->join(code, nowMs); break;
    case LobbyClient::Errand::Watch: lobby_->watch(code, nowMs); break;
    }
}

LobbyClient::Path Transport::pathOf(int peer) const {
    const ENetPeer* p = peerOf(peer);
    if (p == nullptr) return LobbyClient::Path::None;
    if (lobby_ && lobby_->stage() >= LobbyClient::Stage::Punching && lobby_->stage() != LobbyClient::Stage::Failed) {
        return listening_ ? lobby_->pathOf({p->address.host, p->address.port}) : lobby_->path();
    }
    return onThisNetwork(p->address.host) ? LobbyClient::Path::Lan : LobbyClient::Path::Direct;
}

uint32_t Transport::roundTripMs(int peer) const {
    const ENetPeer* p = peerOf(peer);
    return p == nullptr ? 0 : p->roundTripTime;
}

uint16_t Transport::port() const { return host_ == nullptr ? 0 : host_->address.port; }

ENetPeer* Transport::peerOf(int peer) const {
    return peer >= 0 && static_cast<size_t>(peer) < peers_.size() ? peers_[static_cast<size_t>(peer)] : nullptr;
}

int Transport::numberOf(ENetPeer* peer) {
    const auto found = std::find(peers_.begin(), peers_.end(), peer);
    return found == peers_.end() ? -1 : static_cast<int>(found - peers_.begin());
}

void Transport::forget(int peer) {
    if (peerOf(peer) != nullptr) peers_[static_cast<size_t>(peer)] = nullptr;  // the number stays taken
}

void Transport::poll(std::vector<Event>& events, int64_t nowMs) {
    events.clear();
    if (host_ == nullptr) return;
    screen_.nowMs = nowMs;
    ENetEvent e;
    while (enet_host_service(host_, &e, 0) > 0) {
        if (lobby_ && lobby_->handle(e, nowMs)) continue;
        int number = numberOf(e.peer);
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (number < 0) {
                number = static_cast<int>(peers_.size());
                peers_.push_back(e.peer);
            }
            enet_peer_timeout(e.peer, 0, enetTimeoutMinMs, enetTimeoutMaxMs);
            events.push_back({Event::Kind::Connected, number, {}, 0});
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (number >= 0) {
                events.push_back({Event::Kind::Message, number,
                                  std::vector<uint8_t>(e.packet->data, e.packet->data + e.packet->dataLength), 0});
            }
            enet_packet_destroy(e.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (number >= 0) {
                events.push_back({Event::Kind::Disconnected, number, {}, e.data});
                forget(number);
            }
            break;
        case ENET_EVENT_TYPE_NONE: break;
        }
    }
    reportUnreadable(events);
    if (lobby_) lobby_->update(nowMs);
    closeUnfinishedHandshakes();
    count();
}

void Transport::reportUnreadable(std::vector<Event>& events) {
    // A pair, not a structured binding: emscripten's clang 14 cannot capture one.
    for (const auto& from : screen_.unreadable) {
        const auto sent = std::find_if(peers_.begin(), peers_.end(), [&](const ENetPeer* p) {
            return p != nullptr && p->address.host == from.first && p->address.port == from.second;
        });
        if (sent != peers_.end())
            events.push_back({Event::Kind::Unreadable, static_cast<int>(sent - peers_.begin()), {}, 0});
    }
    screen_.unreadable.clear();
}

void Transport::closeUnfinishedHandshakes() {
    if (!listening_) return;
    const uint32_t now = std::max<uint32_t>(host_->serviceTime, 1);
    for (size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer& p = host_->peers[i];
        uint32_t& since = handshakeSince_[i];
        if (!isHalfMade(p)) {
            since = 0;
        } else if (since == 0) {
            since = now;
        } else if (now - since > handshakeMs) {
            enet_peer_reset(&p);
            since = 0;
        }
    }
}

void Transport::send(int peer, const std::vector<uint8_t>& bytes, bool reliable) {
    ENetPeer* p = peerOf(peer);
    if (p == nullptr || bytes.empty()) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (packet == nullptr) return;
    if (enet_peer_send(p, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
    count();
}

void Transport::disconnect(int peer, uint32_t reason) {
    if (ENetPeer* p = peerOf(peer)) enet_peer_disconnect_later(p, reason);
}

void Transport::drop(int peer, uint32_t reason) {
    if (ENetPeer* p = peerOf(peer)) {
        enet_peer_disconnect_now(p, reason);
        forget(peer);
        count();
    }
}

void Transport::close(int peer, uint32_t reason, int waitMs) {
    ENetPeer* p = peerOf(peer);
    if (p == nullptr) return;
    enet_peer_disconnect_later(p, reason);
    enet_host_flush(host_);
    pollWhile(
        [&] {
            const ENetPeer* q = peerOf(peer);
            return q != nullptr && q->state != ENET_PEER_STATE_DISCONNECTED;
        },
        waitMs);
    // Not confirmed in time: the other side will hear no more, either way.
    if (ENetPeer* left = peerOf(peer)) {
        enet_peer_reset(left);
        forget(peer);
    }
}

void Transport::linger(int waitMs) {
    pollWhile([&] { return std::any_of(peers_.begin(), peers_.end(), [](const ENetPeer* p) { return p != nullptr; }); },
              waitMs);
}

void Transport::pollWhile(const std::function<bool()>& open, int waitMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    std::vector<Event> ignored;
    while (open() && std::chrono::steady_clock::now() < until) {
        poll(ignored, screen_.nowMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Transport::count() {
    // ENet's 32-bit counters are folded into ours and started again.
    sent_ += host_->totalSentData;
    received_ += host_->totalReceivedData;
    host_->totalSentData = 0;
    host_->totalReceivedData = 0;
}
