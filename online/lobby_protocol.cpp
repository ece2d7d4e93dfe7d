/*
 * Turns lobby messages and raw datagrams into bytes and back. An encode overload for a lobby
 * message writes the header with start and then its fields; decode has readMessage check the
 * header and pass the rest to the reader for that type, and accepts the result only if the reader
 * is unspoiled and at its end. Nothing in the bytes marks a field, so the encoder and reader of a
 * message must keep the same order. Raw datagrams skip that header for a prefix and a fixed size.
 */
#include "online/lobby_protocol.h"

#include <cstring>

#include "base/byte_io.h"
#include "online/system_sockets.h"

namespace lobby {
namespace {

// The raw family's first bytes: 0xFF carries ENet's "compressed" bit.
constexpr std::array<uint8_t, 3> rawPrefix = {0xFF, 'H', 'D'};

// A message's header: its type, the magic and the protocol it speaks.
ByteWriter start(Type type, uint16_t protocol = version) {
    ByteWriter w;
    // Seven bytes: one of type, four of magic, two of protocol. readMessage reads them before it
    // knows the sender's version, so this layout has to stay the same across versions.
    w.u8(static_cast<uint8_t>(type)).u32(magic).u16(protocol);
    return w;
}

void endpoint(ByteWriter& w, Endpoint e) {
    uint8_t host[4];
    std::memcpy(host, &e.host, 4);
    w.raw(host, 4).u16(e.port);
}

void endpoints(ByteWriter& w, const std::vector<Endpoint>& list) {
    // The reader refuses a count above maxLocalAddresses, so a longer list is cut here: of six
    // addresses the first four are sent, under a count of 4.
    const size_t n = std::min(list.size(), maxLocalAddresses);
    w.u8(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) endpoint(w, list[i]);
}

void code(ByteWriter& w, const std::string& c) {
    // Only a well-formed code goes out; anything else as six blanks, which no
    // decoder accepts.
    const std::string sent = readCode(c).value_or(std::string(codeLength, ' '));
    // No length is written, since both readCode's result and the blanks are exactly codeLength
    // characters.
    w.raw(reinterpret_cast<const uint8_t*>(sent.data()), codeLength);
}

void token(ByteWriter& w, const Token& t) { w.raw(t.data(), t.size()); }

// Accepts an all-zero address; a field that must lead somewhere is read through destination
// instead.
Endpoint endpoint(ByteReader& r) {
    Endpoint e;
    if (const uint8_t* host = r.take(4)) std::memcpy(&e.host, host, 4);
    e.port = r.u16();
    return e;
}

std::vector<Endpoint> endpoints(ByteReader& r) {
    const size_t n = r.u8();
    // Spoiling the reader also stops the loop below before its first turn, so a count of 200 adds
    // nothing to the list.
    if (n > maxLocalAddresses) r.spoil();
    std::vector<Endpoint> list;
    for (size_t i = 0; i < n && r.ok(); ++i) list.push_back(endpoint(r));
    return list;
}

// A bad code spoils the reader but its text is still returned, so the field means nothing until
// decode has made its final check.
std::string code(ByteReader& r) {
    const uint8_t* p = r.take(codeLength);
    if (p == nullptr) return {};
    const std::string text(reinterpret_cast<const char*>(p), codeLength);
    // Sent in upper case only: an encoding is unique.
    const std::optional<std::string> c = readCode(text);
    if (!c || *c != text) r.spoil();
    return text;
}

Token token(ByteReader& r) {
    Token t{};
    if (const uint8_t* p = r.take(tokenSize)) std::memcpy(t.data(), p, tokenSize);
    return t;
}

// Only 0 and 1 pass. Taking 2 as true would give one message several encodings.
bool flag(ByteReader& r) {
    const uint8_t v = r.u8();
    if (v > 1) r.spoil();
    return v == 1;
}

using Kind = Decoded::Kind;

// Like the readers below, this returns its kind without asking whether a field spoiled the reader;
// decode turns the kind into Malformed afterwards.
Kind readOpen(ByteReader& r, Open& m) {
    m.locals = endpoints(r);
    return Kind::Open;
}

Kind readJoin(ByteReader& r, Join& m) {
    m.code = code(r);
    m.locals = endpoints(r);
    return Kind::Join;
}

Kind readLookup(ByteReader& r, Lookup& m) {
    m.code = code(r);
    m.locals = endpoints(r);
    return Kind::Lookup;
}

Kind readRelayRequest(ByteReader& r, RelayRequest& m) {
    m.token = token(r);
    return Kind::RelayRequest;
}

// An address somebody is to be sent to: a port, and a host that is not 0.0.0.0.
Endpoint destination(ByteReader& r) {
    const Endpoint e = endpoint(r);
    if (e.host == 0 || e.port == 0) r.spoil();
    return e;
}

Kind readMapped(ByteReader& r, Mapped& m) {
    m.address = destination(r);
    return Kind::Mapped;
}

Kind readFeatures(ByteReader& r, Features& m) {
    m.bits = r.u32();
    return Kind::Features;
}

Kind readCandidate(ByteReader& r, Candidate& m) {
    m.token = token(r);
    m.address = destination(r);
    return Kind::Candidate;
}

Kind readRoom(ByteReader& r, Room& m) {
    m.code = code(r);
    return Kind::Room;
}

Kind readIntroduction(ByteReader& r, Introduction& m) {
    m.token = token(r);
    m.youHost = flag(r);
    m.peerPublic = endpoint(r);
    m.peerLocals = endpoints(r);
    return Kind::Introduction;
}

Kind readFound(ByteReader& r, Found& m) {
    m.code = code(r);
    m.playing = flag(r);
    m.hostPublic = endpoint(r);
    m.hostLocals = endpoints(r);
    // The token comes last here, while Introduction and WatcherComing begin with it; the encoder
    // for Found does the same.
    m.token = token(r);
    return Kind::Found;
}

Kind readWatcherComing(ByteReader& r, WatcherComing& m) {
    m.token = token(r);
    m.watcherPublic = endpoint(r);
    m.watcherLocals = endpoints(r);
    return Kind::WatcherComing;
}

Kind readRelay(ByteReader& r, Relay& m) {
    m.token = token(r);
    m.port = r.u16();
    if (m.port == 0) r.spoil();
    return Kind::Relay;
}

// The protocol is handed in because readMessage has already taken it from the header.
Kind readRefusal(ByteReader& r, uint16_t protocol, Refusal& m) {
    m.protocol = protocol;
    const uint8_t reason = r.u8();
    // Checked before the cast, so that m.reason is one of the named reasons: 1 to 6 pass, 0 and 7
    // do not. A reason added after Malformed needs the upper bound moved.
    if (reason < static_cast<uint8_t>(Reason::Version) || reason > static_cast<uint8_t>(Reason::Malformed)) {
        return Kind::Malformed;
    }
    m.reason = static_cast<Reason>(reason);
    return Kind::Refusal;
}

// The header (type, magic, version), then the message's own fields; the
// caller checks that the reader came to the end unspoiled. A refusal is read
// whatever its version: it says why, and which version the lobby speaks.
Kind readMessage(ByteReader& r, Decoded& d) {
    // Any byte may be cast, as Type has a fixed underlying type; a value without a name matches no
    // case below and ends as Malformed.
    const auto type = static_cast<Type>(r.u8());
    if (r.u32() != magic || !r.ok()) return Kind::Malformed;
    const uint16_t protocol = r.u16();
    if (!r.ok()) return Kind::Malformed;
    if (type == Type::Refusal) return readRefusal(r, protocol, d.refusal);
    // The fields of another version may be laid out differently, so they are left unread and only
    // the version number is kept for the caller.
    if (protocol != version) {
        d.otherVersion = protocol;
        return Kind::OtherVersion;
    }
    switch (type) {
    case Type::Open: return readOpen(r, d.open);
    case Type::Join: return readJoin(r, d.join);
    case Type::Lookup: return readLookup(r, d.lookup);
    case Type::RelayRequest: return readRelayRequest(r, d.relayRequest);
    case Type::Room: return readRoom(r, d.room);
    case Type::Introduction: return readIntroduction(r, d.introduction);
    case Type::Found: return readFound(r, d.found);
    case Type::WatcherComing: return readWatcherComing(r, d.watcherComing);
    case Type::Relay: return readRelay(r, d.relay);
    case Type::Mapped: return readMapped(r, d.mapped);
    case Type::Features: return readFeatures(r, d.features);
    case Type::Candidate: return readCandidate(r, d.candidate);
    // Already returned above; listed so that, with no default, a compiler can warn of a Type
    // without a case.
    case Type::Refusal: break;
    }
    return Kind::Malformed;
}

}  // namespace

// Letters are raised by arithmetic on a to z, independent of the locale, before the alphabet is
// searched: "ab2cd3" gives "AB2CD3", while "ab0cd3" gives nothing because 0 is not in the
// alphabet.
std::optional<std::string> readCode(std::string_view text) {
    if (text.size() != codeLength) return std::nullopt;
    std::string upper;
    for (char c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (codeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
        upper.push_back(c);
    }
    return upper;
}

std::string toString(Endpoint e) {
    uint8_t b[4];
    std::memcpy(b, &e.host, 4);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]) +
           ":" + std::to_string(e.port);
}

std::optional<Endpoint> readEndpoint(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    in_addr address{};
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address) != 1) return std::nullopt;
    const std::string port = text.substr(colon + 1);
    // stoul would throw on text without a number and would accept a sign or leading spaces. With
    // one to five digits it can do neither, and the largest value, 99999, fits and is refused by
    // the range check.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long value = std::stoul(port);
    if (value == 0 || value > 65535) return std::nullopt;
    // s_addr is in network byte order, just as Endpoint keeps its host, so it is not swapped.
    return Endpoint{address.s_addr, static_cast<uint16_t>(value)};
}

const char* describe(Reason reason) {
    switch (reason) {
    case Reason::Version: return "the lobby speaks another version";
    case Reason::NoSuchRoom: return "no room has that code";
    case Reason::RoomTaken: return "that room already has its opponent";
    case Reason::TooMany: return "too many requests from this address; try again in a minute";
    case Reason::Full: return "the lobby is full";
    case Reason::Malformed: return "the lobby could not read a message";
    }
    return "the lobby refused";
}

std::vector<uint8_t> encode(const Open& m) {
    ByteWriter w = start(Type::Open);
    endpoints(w, m.locals);
    return w.done();
}

std::vector<uint8_t> encode(const Join& m) {
    ByteWriter w = start(Type::Join);
    code(w, m.code);
    endpoints(w, m.locals);
    return w.done();
}

std::vector<uint8_t> encode(const Lookup& m) {
    ByteWriter w = start(Type::Lookup);
    code(w, m.code);
    endpoints(w, m.locals);
    return w.done();
}

std::vector<uint8_t> encode(const RelayRequest& m) {
    ByteWriter w = start(Type::RelayRequest);
    token(w, m.token);
    return w.done();
}

std::vector<uint8_t> encode(const Mapped& m) {
    ByteWriter w = start(Type::Mapped);
    endpoint(w, m.address);
    return w.done();
}

std::vector<uint8_t> encode(const Features& m) {
    ByteWriter w = start(Type::Features);
    w.u32(m.bits);
    return w.done();
}

std::vector<uint8_t> encode(const Candidate& m) {
    ByteWriter w = start(Type::Candidate);
    token(w, m.token);
    endpoint(w, m.address);
    return w.done();
}

std::vector<uint8_t> encode(const Room& m) {
    ByteWriter w = start(Type::Room);
    code(w, m.code);
    return w.done();
}

std::vector<uint8_t> encode(const Introduction& m) {
    ByteWriter w = start(Type::Introduction);
    token(w, m.token);
    w.u8(m.youHost ? 1 : 0);
    endpoint(w, m.peerPublic);
    endpoints(w, m.peerLocals);
    return w.done();
}

std::vector<uint8_t> encode(const Found& m) {
    ByteWriter w = start(Type::Found);
    code(w, m.code);
    w.u8(m.playing ? 1 : 0);
    endpoint(w, m.hostPublic);
    endpoints(w, m.hostLocals);
    token(w, m.token);
    return w.done();
}

std::vector<uint8_t> encode(const WatcherComing& m) {
    ByteWriter w = start(Type::WatcherComing);
    token(w, m.token);
    endpoint(w, m.watcherPublic);
    endpoints(w, m.watcherLocals);
    return w.done();
}

std::vector<uint8_t> encode(const Relay& m) {
    ByteWriter w = start(Type::Relay);
    token(w, m.token);
    w.u16(m.port);
    return w.done();
}

std::vector<uint8_t> encode(const Refusal& m) {
    // The one message whose header can carry a protocol other than version, which readMessage
    // allows by reading refusals before it compares versions.
    ByteWriter w = start(Type::Refusal, m.protocol);
    w.u8(static_cast<uint8_t>(m.reason));
    return w.done();
}

Decoded decode(const uint8_t* data, size_t size) {
    Decoded d;
    ByteReader r(data, size);
    d.kind = readMessage(r, d);
    // OtherVersion is exempt because its fields were left unread. Otherwise leftover bytes count
    // as an error: a Room is 7 header bytes and 6 of code, so one of 14 bytes is Malformed. Fields
    // may be partly filled by then, so look at kind first.
    if (d.kind != Kind::OtherVersion && !(r.ok() && r.atEnd())) d.kind = Kind::Malformed;
    return d;
}

bool isRaw(const uint8_t* data, size_t size) {
    // The size is tested first, so memcmp never reads past a shorter datagram.
    return size >= rawPrefix.size() && std::memcmp(data, rawPrefix.data(), rawPrefix.size()) == 0;
}

// Three bytes of prefix, one of kind, sixteen of token and one of side make 21, which is rawSize;
// a new field must change that constant too, or decodeRaw refuses the result.
std::vector<uint8_t> encode(const RawDatagram& m) {
    ByteWriter w;
    w.raw(rawPrefix.data(), rawPrefix.size()).u8(static_cast<uint8_t>(m.kind));
    token(w, m.token);
    w.u8(static_cast<uint8_t>(m.side));
    return w.done();
}

std::optional<RawDatagram> decodeRaw(const uint8_t* data, size_t size) {
    if (size != rawSize || !isRaw(data, size)) return std::nullopt;
    ByteReader r(data + rawPrefix.size(), size - rawPrefix.size());
    RawDatagram m;
    const uint8_t kind = r.u8();
    // Kind and side are compared as plain bytes before their casts, so a decoded datagram holds
    // only named values.
    if (kind != 'P' && kind != 'A' && kind != 'B' && kind != 'K') return std::nullopt;
    m.kind = static_cast<RawKind>(kind);
    m.token = token(r);
    const uint8_t side = r.u8();
    if (side > 1 || !r.ok() || !r.atEnd()) return std::nullopt;
    m.side = static_cast<Side>(side);
    return m;
}

}  // namespace lobby
