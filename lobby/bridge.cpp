/*
 * Carries messages between a page and a game through an ENet host with room for one peer. During
 * service(), screen() sets raw datagrams aside and passes ENet only what comes from the bound
 * game; raw() then answers binds and, if the page is the joiner, connects out. The connect event
 * sets linked_, which send() and ping() require. Messages both ways draw on one allowance. After
 * close() or a lost link, service() brings the bridge to over_, where it stays.
 */
#include "lobby/bridge.h"

#include <enet/enet.h>

#include <algorithm>
#include <utility>

namespace {

// As the game's own ENet host: the same channels, checksum and sizes.
constexpr size_t channels = 2;  // 0 reliable, 1 unreliable
constexpr size_t largestMessage = 1024;
constexpr size_t mostWaiting = 16 * 1024;
constexpr enet_uint32 timeoutMinMs = 8000;
constexpr enet_uint32 timeoutMaxMs = 12000;
// The game must have bound and connected by then, as at a relay.
constexpr int64_t linkMs = 10000;
// A goodbye gets this long to be acknowledged.
constexpr int64_t goodbyeMs = 3000;
// Both directions together, as a relayed match may use.
constexpr double bytesPerSecond = 64 * 1024;

// The bridges alive on the server's thread: ENet's intercept has no user data.
std::vector<Bridge*> live;

lobby::Side otherSide(lobby::Side s) { return s == lobby::Side::Host ? lobby::Side::Joiner : lobby::Side::Host; }

}  // namespace

Bridge::Bridge(uint32_t bindAddress, uint16_t port, const lobby::Token& token, lobby::Side pageSide)
    : bindAddress_(bindAddress), port_(port), token_(token), pageSide_(pageSide), allowance_(bytesPerSecond) {}

// Leaving the live list keeps screen() from finding a bridge that is gone.
Bridge::~Bridge() {
    std::erase(live, this);
    if (host_ != nullptr) enet_host_destroy(host_);
}

bool Bridge::open(std::string& error) {
    ENetAddress address{};
    address.host = bindAddress_;
    address.port = port_;
    // One peer slot, and zeros for no bandwidth limit either way.
    host_ = enet_host_create(&address, 1, channels, 0, 0);
    if (host_ == nullptr) {
        error = "relay port " + std::to_string(port_) + " cannot be opened for a browser";
        return false;
    }
    // ENet drops packets whose checksum does not match, so both ends have to use the same
    // function.
    host_->checksum = enet_crc32;
    host_->intercept = screen;
    host_->maximumPacketSize = largestMessage;
    host_->maximumWaitingData = mostWaiting;
    live.push_back(this);
    return true;
}

int Bridge::socket() const { return host_ == nullptr ? -1 : static_cast<int>(host_->socket); }

// Raw datagrams are kept for service(); ENet hears the bound game only.
int Bridge::screen(ENetHost* host, ENetEvent*) {
    // ENet calls this for each datagram received: 1 means it is dealt with and ENet skips it, 0
    // lets ENet parse it.
    const auto it = std::find_if(live.begin(), live.end(), [&](const Bridge* b) { return b->host_ == host; });
    if (it == live.end()) return 1;
    Bridge& b = **it;
    const lobby::Endpoint from{host->receivedAddress.host, host->receivedAddress.port};
    if (lobby::isRaw(host->receivedData, host->receivedDataLength)) {
        // At most 64 datagrams wait for the next pass in service(); further ones are dropped.
        if (b.caught_.size() < 64)
            b.caught_.push_back(
                {from, std::vector<uint8_t>(host->receivedData, host->receivedData + host->receivedDataLength)});
        return 1;
    }
    // Before a bind is accepted game_ is empty, so no ENet traffic gets through.
    return b.game_ && *b.game_ == from ? 0 : 1;
}

void Bridge::sendRaw(lobby::Endpoint to, lobby::RawKind kind, lobby::Side side) {
    const std::vector<uint8_t> bytes = lobby::encode(lobby::RawDatagram{kind, token_, side});
    ENetAddress address{};
    address.host = to.host;
    address.port = to.port;
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    // Written straight to the socket, outside ENet's protocol, so nothing resends it if it is
    // lost.
    enet_socket_send(host_->socket, &address, &buffer, 1);
}

// A bind with the match's token claims the game's side, as at a relay; the
// answer tells a game still punching that this is its path.
void Bridge::raw(lobby::Endpoint from, const uint8_t* data, size_t size) {
    const std::optional<lobby::RawDatagram> m = lobby::decodeRaw(data, size);
    const lobby::Side gameSide = otherSide(pageSide_);
    if (!m || m->token != token_ || m->kind != lobby::RawKind::Bind || m->side != gameSide) return;
    if (!peer_) game_ = from;  // a side may move until its connection is made
    // Once a peer exists, a bind from another endpoint stops here, while a repeat from the same
    // one is answered again.
    if (!(*game_ == from)) return;
    sendRaw(from, lobby::RawKind::Bound, gameSide);
    sendRaw(from, lobby::RawKind::Answer, pageSide_);
    // With the page as host the game connects in and the connect event supplies peer_; otherwise
    // the bridge connects out, once.
    if (pageSide_ == lobby::Side::Host || peer_ != nullptr) return;
    ENetAddress address{};
    address.host = from.host;
    address.port = from.port;
    peer_ = enet_host_connect(host_, &address, channels, 0);
    if (peer_ != nullptr) enet_peer_timeout(peer_, 0, timeoutMinMs, timeoutMaxMs);
}

void Bridge::end(std::vector<ToPage>& out, uint32_t reason) {
    if (over_) return;
    over_ = true;
    // When the page itself asked to close, it is not told that the game has gone.
    if (!closing_) out.push_back({ToPage::Kind::Gone, true, {}, reason});
}

void Bridge::service(int64_t nowMs, std::vector<ToPage>& out) {
    if (host_ == nullptr || over_) return;
    // The linking deadline counts from the first service() call, not from construction.
    if (startedMs_ < 0) startedMs_ = nowMs;
    ENetEvent e;
    while (!over_ && enet_host_service(host_, &e, 0) > 0) {
        switch (e.type) {
        case ENET_EVENT_TYPE_CONNECT:
            peer_ = e.peer;
            enet_peer_timeout(peer_, 0, timeoutMinMs, timeoutMaxMs);
            linked_ = true;
            out.push_back({ToPage::Kind::Linked, true, {}, 0});
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            // A message beyond the allowance is dropped, on the reliable channel too.
            if (affordable(e.packet->dataLength, nowMs)) {
                out.push_back({ToPage::Kind::Message, e.channelID == 0,
                               std::vector<uint8_t>(e.packet->data, e.packet->data + e.packet->dataLength), 0});
            }
            // A received packet belongs to the receiver; its bytes were copied above, so it is
            // freed whether or not it was passed on.
            enet_packet_destroy(e.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT: end(out, e.data); break;
        case ENET_EVENT_TYPE_NONE: break;
        }
    }
    // Handled after the loop because raw() may start a connection on the host, which ENet is still
    // servicing while screen() runs. The exchange empties the list, so no datagram is handled
    // twice.
    for (const Caught& c : std::exchange(caught_, {})) raw(c.from, c.bytes.data(), c.bytes.size());
    if (!linked_ && nowMs - startedMs_ > linkMs) end(out, 0);
    if (closing_ && nowMs - closingSinceMs_ > goodbyeMs) end(out, 0);
    // Sends what was queued in this pass, such as a new connection request, without waiting for
    // the next one.
    enet_host_flush(host_);
}

// The allowance refills at 65536 bytes a second and holds at most one second's worth. From empty,
// 250 ms brings 16384 bytes, so a 1024-byte message passes and leaves 15360. A refused message
// costs nothing and is not counted in bytes_.
bool Bridge::affordable(size_t size, int64_t nowMs) {
    allowance_ =
        std::min(bytesPerSecond, allowance_ + bytesPerSecond * static_cast<double>(nowMs - allowanceMs_) / 1000.0);
    allowanceMs_ = nowMs;
    if (allowance_ < static_cast<double>(size)) return false;
    allowance_ -= static_cast<double>(size);
    bytes_ += size;
    return true;
}

void Bridge::send(bool reliable, const uint8_t* bytes, size_t size, int64_t nowMs) {
    // affordable() comes last because it charges the allowance, which a message refused for
    // another reason must not use up.
    if (!linked_ || closing_ || over_ || size == 0 || size > largestMessage || !affordable(size, nowMs)) return;
    ENetPacket* packet = enet_packet_create(bytes, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // A queued packet belongs to ENet; only one that could not be queued is freed here.
    if (packet != nullptr && enet_peer_send(peer_, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
}

void Bridge::ping(std::vector<ToPage>& out) const {
    if (linked_ && !over_) out.push_back({ToPage::Kind::Pong, true, {}, peer_->roundTripTime});
}

void Bridge::close(uint32_t reason, int64_t nowMs) {
    if (closing_ || over_) return;
    closing_ = true;
    closingSinceMs_ = nowMs;
    // With no peer there is nobody to say goodbye to, so the bridge is over at once.
    if (peer_ == nullptr) {
        over_ = true;
        return;
    }
    // Lets queued packets go out before disconnecting. service() must keep running until the
    // disconnect event or the goodbye limit sets over_.
    enet_peer_disconnect_later(peer_, reason);
}
