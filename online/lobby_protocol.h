// What the game and the lobby server say to each other, and their exact
// bytes: compiled into the game and into hollowdrawn-lobby alike.
//
// Two families share the game's one UDP socket:
// - lobby messages, carried by ENet on a connection to the lobby's port:
//   a host opens a room and gets its code; a joiner gives a code and both
//   are introduced (each learns the other's public and local addresses and
//   the match's token); either asks for a relay when no direct path answers;
//   a watcher looks a code up, and it and the host are introduced in turn.
// - raw datagrams, sent beside ENet from the same socket: punches between
//   the two players, and the bind that claims a side of a relay port. Their
//   first byte has the bit ENet uses for "compressed"; neither side's ENet
//   host has a compressor, so ENet never produces such a datagram and drops
//   any it is given, and the two families never mix.
//
// Decoding checks every length and range; a datagram is never trusted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lobby {

constexpr uint32_t magic = 0x424C4448;  // "HDLB" in little-endian bytes
constexpr uint16_t version = 2;
constexpr uint16_t defaultPort = 27726;
// The lobby a game uses when nothing names another.
constexpr const char* defaultHost = "lobby.hollowdrawn.example.org";

// Room codes: no 0/O or 1/I, read case-insensitively.
constexpr std::string_view codeAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";
constexpr size_t codeLength = 6;
// The code in upper case when `text` is one, else nothing.
std::optional<std::string> readCode(std::string_view text);

// An IPv4 address and UDP port; `host` in network byte order, as ENet keeps it.
struct Endpoint {
    uint32_t host = 0;
    uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};
std::string toString(Endpoint e);  // "a.b.c.d:port"
// "a.b.c.d:port" back, when it is one with a port from 1.
std::optional<Endpoint> readEndpoint(const std::string& text);

constexpr size_t maxLocalAddresses = 4;
constexpr size_t tokenSize = 16;
using Token = std::array<uint8_t, tokenSize>;

// What a game understands beyond the messages every game of this version
// reads, as bits of ENet's connect data: a game of the first version 2 sends
// 0 there and its lobby ignores it. Either side drops the connection on a
// message it cannot read, so a message newer than that is sent only to a
// peer that said it reads it: the lobby to a game by its connect data, a
// host to a lobby by the lobby's Features.
constexpr uint32_t readsMapped = 1;  // Features, Mapped, Candidate

enum class Type : uint8_t {
    // game -> lobby
    Open = 1,
    Join = 2,
    Lookup = 3,
    RelayRequest = 4,
    Mapped = 5,
    // lobby -> game
    Room = 16,
    Introduction = 17,
    Found = 18,
    Relay = 19,
    Refusal = 20,
    WatcherComing = 21,
    Features = 22,
    Candidate = 23,
};

// A host asks for a room; `locals` are the addresses its socket has on its own network.
struct Open {
    std::vector<Endpoint> locals;
};
// A joiner gives the code it was told.
struct Join {
    std::string code;
    std::vector<Endpoint> locals;
};
// Where is the match of this code (for watchers)?
struct Lookup {
    std::string code;
    std::vector<Endpoint> locals;
};
// No direct path answered: relay this match.
struct RelayRequest {
    Token token{};
};

// A host's router forwards this address to the host's socket (learnt after
// the room opened). The lobby keeps it only when its IP is the host's own
// public one, so that no host can turn joiners' punches on somebody else.
struct Mapped {
    Endpoint address;
};

// The room is open under this code.
struct Room {
    std::string code;
};
// Sent to both players of a match: who the other is, and the match's token.
struct Introduction {
    Token token{};
    bool youHost = false;
    Endpoint peerPublic;               // as the lobby sees the other's socket
    std::vector<Endpoint> peerLocals;  // as the other reported them
};
// The answer to a look-up: where the host is, and the token this watcher
// and the host punch with. Local addresses are given only to a watcher
// behind the host's own router, the one place they lead anywhere.
struct Found {
    std::string code;
    bool playing = false;  // a joiner has come
    Endpoint hostPublic;
    std::vector<Endpoint> hostLocals;
    Token token{};
};
// Sent to a host when a watcher has looked its room up: punch towards it.
struct WatcherComing {
    Token token{};
    Endpoint watcherPublic;
    std::vector<Endpoint> watcherLocals;  // only from behind the host's own router
};
// The relay for a match: the lobby's address at this port.
struct Relay {
    Token token{};
    uint16_t port = 0;
};

// Sent on connection to a game whose connect data asked: what this lobby reads.
struct Features {
    uint32_t bits = 0;
};
// To a joiner, after its introduction: one more address of the host's to
// punch (the one its router forwards).
struct Candidate {
    Token token{};
    Endpoint address;
};

enum class Reason : uint8_t {
    Version = 1,  // another protocol version
    NoSuchRoom = 2,
    RoomTaken = 3,  // the room already has its opponent
    TooMany = 4,    // this address asked too often; try again later
    Full = 5,       // no room, relay or connection left on this lobby
    Malformed = 6,
};
struct Refusal {
    Reason reason = Reason::Malformed;
    uint16_t protocol = version;  // the lobby's, so a game can name it
};
const char* describe(Reason reason);

std::vector<uint8_t> encode(const Open& m);
std::vector<uint8_t> encode(const Join& m);
std::vector<uint8_t> encode(const Lookup& m);
std::vector<uint8_t> encode(const RelayRequest& m);
std::vector<uint8_t> encode(const Mapped& m);
std::vector<uint8_t> encode(const Room& m);
std::vector<uint8_t> encode(const Introduction& m);
std::vector<uint8_t> encode(const Found& m);
std::vector<uint8_t> encode(const WatcherComing& m);
std::vector<uint8_t> encode(const Relay& m);
std::vector<uint8_t> encode(const Refusal& m);
std::vector<uint8_t> encode(const Features& m);
std::vector<uint8_t> encode(const Candidate& m);

struct Decoded {
    enum class Kind {
        Malformed,
        OtherVersion,
        Open,
        Join,
        Lookup,
        RelayRequest,
        Room,
        Introduction,
        Found,
        Relay,
        Refusal,
        WatcherComing,
        Mapped,
        Features,
        Candidate
    } kind = Kind::Malformed;
    uint16_t otherVersion = 0;
    Open open;
    Join join;
    Lookup lookup;
    RelayRequest relayRequest;
    Room room;
    Introduction introduction;
    Found found;
    WatcherComing watcherComing;
    Relay relay;
    Refusal refusal;
    Mapped mapped;
    Features features;
    Candidate candidate;
};
Decoded decode(const uint8_t* data, size_t size);

// Raw datagrams beside ENet.
enum class RawKind : uint8_t {
    Punch = 'P',   // player to player (or host and watcher): are you there?
    Answer = 'A',  // yes, I heard your punch
    Bind = 'B',    // player to relay port: this socket is my side of the match
    Bound = 'K',   // relay port to player: it is
};
enum class Side : uint8_t { Host = 0, Joiner = 1 };
struct RawDatagram {
    RawKind kind = RawKind::Punch;
    Token token{};
    Side side = Side::Host;  // the sender's side, for a bind the side it claims
};
constexpr size_t rawSize = 4 + tokenSize + 1;
// Whether a datagram belongs to the raw family (by its first bytes alone).
bool isRaw(const uint8_t* data, size_t size);
std::vector<uint8_t> encode(const RawDatagram& m);
std::optional<RawDatagram> decodeRaw(const uint8_t* data, size_t size);

}  // namespace lobby
