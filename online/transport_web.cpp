// The page's transport: one opponent over the page's data channels (web/rtc.js),
// met through the lobby's WebSocket, or over that WebSocket itself when the
// lobby bridges to a game; a host's watchers, by their numbers, always come
// that way. It hands the match the events the ENet transport does, and reads
// what arrives with the same limits: a message longer than the protocol's
// is reported as unreadable, not read.
#include <array>

#include "online/page_link.h"
#include "online/protocol.h"
#include "online/transport.h"

namespace {

constexpr int theOpponent = 0;  // a page plays one match; its watchers are 1 and up

}  // namespace

Transport::~Transport() {
    lobby_.reset();
    page_link::close(theOpponent, 0);
}

bool Transport::listen(uint16_t, std::string&) {
    listening_ = true;
    page_link::reset(true);
    return true;
}

bool Transport::connect(const std::string&, uint16_t, std::string& error, const std::string&) {
    error = "a page joins by room code only";
    return false;
}

bool Transport::open(std::string&, const std::string&) {
    page_link::reset(false);
    return true;
}

bool Transport::connectTo(lobby::Endpoint, std::string&) {
    page_link::offer();
    return true;
}

void Transport::meet(lobby::Endpoint lobbyAddress, LobbyClient::Errand errand, const std::string& code, int64_t reachMs,
                     int64_t nowMs) {
    LobbyClient::Settings settings;
    settings.lobby = lobbyAddress;
    settings.reachMs = reachMs;
    lobby_ = std::make_unique<LobbyClient>(nullptr, settings);
    switch (errand) {
    case LobbyClient::Errand::Host: lobby_->openRoom(nowMs); break;
    case LobbyClient::Errand::Join: lobby_->join(code, nowMs); break;
    case LobbyClient::Errand::Watch: lobby_->watch(code, nowMs); break;
    }
}

// Direct between two pages; relayed through the lobby's bridge to a game.
LobbyClient::Path Transport::pathOf(int peer) const {
    if (peer != theOpponent) return LobbyClient::Path::Relayed;  // a watcher, through the lobby
    if (lobby_ && lobby_->path() == LobbyClient::Path::Relayed)
        return LobbyClient::Path::Relayed;  // the lobby's bridge
    return page_link::relayed() ? LobbyClient::Path::Relayed : LobbyClient::Path::Direct;
}

uint32_t Transport::roundTripMs(int peer) const { return peer == theOpponent ? page_link::roundTripMs() : 0; }

uint16_t Transport::port() const { return 0; }

void Transport::poll(std::vector<Event>& events, int64_t nowMs) {
    events.clear();
    std::array<uint8_t, protocol::maxMessageBytes> buffer{};
    for (;;) {
        size_t size = 0;
        uint32_t reason = 0;
        int peer = theOpponent;
        const page_link::LinkEvent e = page_link::linkEvent(buffer.data(), buffer.size(), size, reason, peer);
        if (e == page_link::LinkEvent::None) break;
        received_ += size;
        switch (e) {
        case page_link::LinkEvent::Connected: events.push_back({Event::Kind::Connected, peer, {}, 0}); break;
        case page_link::LinkEvent::Message:
            if (size > buffer.size()) {
                events.push_back({Event::Kind::Unreadable, peer, {}, 0});
            } else {
                events.push_back(
                    {Event::Kind::Message, peer, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), 0});
            }
            break;
        case page_link::LinkEvent::Disconnected: events.push_back({Event::Kind::Disconnected, peer, {}, reason}); break;
        case page_link::LinkEvent::Unreadable: events.push_back({Event::Kind::Unreadable, peer, {}, 0}); break;
        case page_link::LinkEvent::None: break;
        }
    }
    if (lobby_) lobby_->update(nowMs);
}

void Transport::send(int peer, const std::vector<uint8_t>& bytes, bool reliable) {
    if (bytes.empty()) return;
    page_link::send(peer, bytes.data(), bytes.size(), reliable);
    sent_ += bytes.size();
}

// The goodbye leaves on the reliable channel, after what was sent before it;
// the page closes the link once it has left, without holding the game up.
void Transport::disconnect(int peer, uint32_t reason) { page_link::close(peer, reason); }

void Transport::drop(int peer, uint32_t reason) { disconnect(peer, reason); }

void Transport::close(int peer, uint32_t reason, int) { disconnect(peer, reason); }

void Transport::linger(int) {}
