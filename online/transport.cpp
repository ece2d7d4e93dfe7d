#include "online/transport.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {

constexpr size_t channels = 2;  // 0 reliable, 1 unreliable
constexpr size_t peerSlots = 2;  // the opponent, and a visitor to turn away

// ENet's own give-up time for a peer that stops answering: a backstop
// behind the session's own, shorter timeout.
constexpr enet_uint32 enetTimeoutMinMs = 8000;
constexpr enet_uint32 enetTimeoutMaxMs = 12000;

struct Filter {
    ENetHost* host;
    ENetAddress only;
    uint64_t dropped;
};
// Hosts filtered by keepOnly; ENet's intercept callback has no user data.
std::vector<Filter> filters;

Filter* filterOf(ENetHost* host) {
    for (Filter& f : filters) {
        if (f.host == host) return &f;
    }
    return nullptr;
}

int dropForeign(ENetHost* host, ENetEvent*) {
    Filter* f = filterOf(host);
    if (f == nullptr) return 0;
    if (host->receivedAddress.host == f->only.host && host->receivedAddress.port == f->only.port) return 0;
    ++f->dropped;
    return 1;  // handled: ENet never sees it
}

bool initialiseEnet(std::string& error) {
    static const bool ok = enet_initialize() == 0;
    if (!ok) error = "the network library could not start";
    return ok;
}

ENetHost* makeHost(const ENetAddress* address, size_t slots) {
    ENetHost* host = enet_host_create(address, slots, channels, 0, 0);
    if (host == nullptr) return nullptr;
    host->checksum = enet_crc32;  // a corrupted datagram is dropped, not read
    host->intercept = dropForeign;
    return host;
}

}  // namespace

Transport::~Transport() {
    if (host_ == nullptr) return;
    for (ENetPeer* p : peers_) {
        if (p != nullptr) enet_peer_reset(p);
    }
    std::erase_if(filters, [&](const Filter& f) { return f.host == host_; });
    enet_host_destroy(host_);
}

bool Transport::listen(uint16_t port, std::string& error) {
    if (!initialiseEnet(error)) return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    host_ = makeHost(&address, peerSlots);
    if (host_ == nullptr) {
        error = "UDP port " + std::to_string(port) + " is in use or not allowed";
        return false;
    }
    return true;
}

bool Transport::connect(const std::string& hostName, uint16_t port, std::string& error) {
    if (!initialiseEnet(error)) return false;
    ENetAddress address{};
    if (hostName.empty() || enet_address_set_host(&address, hostName.c_str()) != 0) {
        error = "cannot find the machine " + hostName;
        return false;
    }
    address.port = port;
    host_ = makeHost(nullptr, 1);
    if (host_ == nullptr) {
        error = "cannot open a UDP socket";
        return false;
    }
    ENetPeer* peer = enet_host_connect(host_, &address, channels, 0);
    if (peer == nullptr) {
        error = "cannot start a connection";
        return false;
    }
    enet_peer_timeout(peer, 0, enetTimeoutMinMs, enetTimeoutMaxMs);
    peers_.push_back(peer);
    return true;
}

uint16_t Transport::port() const { return host_ == nullptr ? 0 : host_->address.port; }

ENetPeer* Transport::peerOf(int peer) const {
    return peer >= 0 && static_cast<size_t>(peer) < peers_.size() ? peers_[static_cast<size_t>(peer)] : nullptr;
}

void Transport::poll(std::vector<Event>& events) {
    events.clear();
    if (host_ == nullptr) return;
    ENetEvent e;
    while (enet_host_service(host_, &e, 0) > 0) {
        auto number = std::find(peers_.begin(), peers_.end(), e.peer);
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (number == peers_.end()) number = peers_.insert(peers_.end(), e.peer);
            enet_peer_timeout(e.peer, 0, enetTimeoutMinMs, enetTimeoutMaxMs);
            events.push_back({Event::Kind::Connected, static_cast<int>(number - peers_.begin()), {}, 0});
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            if (number != peers_.end()) {
                events.push_back({Event::Kind::Message, static_cast<int>(number - peers_.begin()),
                                  std::vector<uint8_t>(e.packet->data, e.packet->data + e.packet->dataLength), 0});
            }
            enet_packet_destroy(e.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (number != peers_.end()) {
                events.push_back({Event::Kind::Disconnected, static_cast<int>(number - peers_.begin()), {}, e.data});
                *number = nullptr;  // the number stays taken; the peer slot is free again
            }
            break;
        case ENET_EVENT_TYPE_NONE: break;
        }
    }
    count();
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

void Transport::keepOnly(int peer) {
    ENetPeer* p = peerOf(peer);
    if (p == nullptr) return;
    std::erase_if(filters, [&](const Filter& f) { return f.host == host_; });
    filters.push_back({host_, p->address, 0});
}

void Transport::disconnect(int peer, uint32_t reason) {
    if (ENetPeer* p = peerOf(peer)) enet_peer_disconnect_later(p, reason);
}

void Transport::drain(int ms) {
    if (host_ == nullptr) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::vector<Event> ignored;
    while (std::chrono::steady_clock::now() < until) {
        poll(ignored);
        const bool anyone = std::any_of(peers_.begin(), peers_.end(), [](ENetPeer* p) { return p != nullptr; });
        if (!anyone) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

uint32_t Transport::roundTripMs(int peer) const {
    const ENetPeer* p = peerOf(peer);
    return p == nullptr ? 0 : p->roundTripTime;
}

uint64_t Transport::foreignDatagrams() const {
    for (const Filter& f : filters) {
        if (f.host == host_) return f.dropped;
    }
    return 0;
}

void Transport::count() {
    // ENet's 32-bit counters are folded into ours and started again.
    sent_ += host_->totalSentData;
    received_ += host_->totalReceivedData;
    host_->totalSentData = 0;
    host_->totalReceivedData = 0;
}
