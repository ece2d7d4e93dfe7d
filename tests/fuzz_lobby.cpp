// libFuzzer target for what reaches the lobby from the network, and what the
// game reads from it. Beyond "never crashes": a message the decoder accepts
// encodes again to the same bytes, and the same bytes, handed to a lobby as
// a stranger's message, to its relay as a datagram, or to its browsers' side
// as a page's message (the page's reader too reads back what it accepts),
// leave it within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lobby/lobby.h"
#include "lobby/relay.h"
#include "lobby/web_message.h"
#include "lobby/web_rooms.h"
#include "online/lobby_protocol.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

std::vector<uint8_t> again(const lobby::Decoded& d) {
    using Kind = lobby::Decoded::Kind;
    switch (d.kind) {
    case Kind::Open: return lobby::encode(d.open);
    case Kind::Join: return lobby::encode(d.join);
    case Kind::Lookup: return lobby::encode(d.lookup);
    case Kind::RelayRequest: return lobby::encode(d.relayRequest);
    case Kind::Room: return lobby::encode(d.room);
    case Kind::Introduction: return lobby::encode(d.introduction);
    case Kind::Found: return lobby::encode(d.found);
    case Kind::WatcherComing: return lobby::encode(d.watcherComing);
    case Kind::Relay: return lobby::encode(d.relay);
    case Kind::Refusal: return lobby::encode(d.refusal);
    case Kind::Mapped: return lobby::encode(d.mapped);
    case Kind::Features: return lobby::encode(d.features);
    case Kind::Candidate: return lobby::encode(d.candidate);
    case Kind::Malformed:
    case Kind::OtherVersion: break;
    }
    return {};
}

// A page that hosts a room with a guest and a watcher in it says the bytes,
// as a message and as a frame, and so do the others; all leave.
void asAPage(Lobby& lobby, const uint8_t* data, size_t size, int64_t nowMs) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const WebRequest r = decodeWebRequest(text);
    if (r.kind != WebRequest::Kind::Malformed && encodeWebRequest(r) != text)
        broken("an accepted page's message encodes differently");
    static BridgeMail mail;
    static WebRooms web(lobby, mail);
    web.connected(1, {0x02020202, 1000}, nowMs);
    web.connected(2, {0x03030303, 1000}, nowMs);
    web.connected(3, {0x04040404, 1000}, nowMs);
    web.received(1, "OPEN", nowMs);
    const std::vector<WebRooms::Outgoing> opened = web.takeOutgoing();
    if (opened.size() == 1 && opened[0].text.starts_with("ROOM ")) {
        web.received(2, "JOIN " + opened[0].text.substr(5), nowMs);
        web.received(3, "WATCH " + opened[0].text.substr(5), nowMs);
    }
    for (const WebId page : {1u, 2u, 3u}) {
        web.received(page, text, nowMs);
        web.receivedBinary(page, data, size, nowMs);
    }
    web.takeOutgoing();
    for (const WebId page : {1u, 2u, 3u}) web.disconnected(page);
    mail.toGame.clear();
    if (web.connections() != 0 || web.rooms() != 0 || lobby.rooms() != 0)
        broken("a departed page left something behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const lobby::Decoded d = lobby::decode(data, size);
    if (d.kind != lobby::Decoded::Kind::Malformed && d.kind != lobby::Decoded::Kind::OtherVersion) {
        const std::vector<uint8_t> bytes = again(d);
        if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data))
            broken("accepted bytes encode differently");
    }
    if (const auto raw = lobby::decodeRaw(data, size)) {
        if (lobby::encode(*raw) != std::vector<uint8_t>(data, data + size))
            broken("a raw datagram encodes differently");
    }

    static RelayTable relays(30000, 2, RelayTable::Limits{});
    static Lobby lobby(LobbyLimits{}, relays, [](const std::string&) {});
    // The stranger hosts a room, as a host that reads every newer message,
    // so that what only a host may say (its forwarded address) is weighed
    // too; time moves on so that its openings are never rate-limited.
    static int64_t nowMs = 0;
    nowMs += 3000;
    const std::vector<uint8_t> open = lobby::encode(lobby::Open{});
    lobby.connected(1, {0x01010101, 1000}, nowMs, lobby::readsMapped);
    lobby.received(1, open.data(), open.size(), nowMs);
    lobby.received(1, data, size, nowMs);
    relays.datagram(0, {0x01010101, 1000}, data, size, nowMs);
    lobby.takeOutgoing();
    lobby.disconnected(1);
    asAPage(lobby, data, size, nowMs);
    if (lobby.rooms() != 0 || lobby.connections() != 0) broken("a departed stranger left something behind");
    return 0;
}
