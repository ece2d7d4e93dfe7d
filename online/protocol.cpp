/*
 * Turns the match's messages into bytes and back. Each encode() writes a type byte and then the
 * fields in a fixed order, and the read function of the same message must take them in that same
 * order. decode() goes through readMessage() to the reader for the type, which checks ranges and
 * fills its one member of Decoded. Reads that run short are not checked field by field: the
 * ByteReader remembers them, and decode() makes the final judgement.
 */
#include "online/protocol.h"

#include <algorithm>
#include <cstddef>

#include "base/byte_io.h"

namespace protocol {
namespace {

using Kind = Decoded::Kind;

ByteWriter start(Type type) {
    ByteWriter w;
    w.u8(static_cast<uint8_t>(type));
    return w;
}

// A count byte, then one byte of controls a frame.
void controls(ByteWriter& w, const std::vector<Controls>& in) {
    // Inputs past the limit are dropped from the end, so the first frame number sent beside them
    // still fits those that go.
    const size_t n = std::min(in.size(), maxInputsPerMessage);
    w.u8(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) w.u8(in[i].bits);
}

std::vector<Controls> controls(ByteReader& r) {
    const size_t n = r.u8();
    // The count byte can say up to 255, so it is checked against the limit of 128 before any bytes
    // are taken.
    const uint8_t* bits = n > maxInputsPerMessage ? nullptr : r.take(n);
    std::vector<Controls> in;
    if (bits == nullptr) {
        // The empty vector alone would look like a message with no inputs; spoiling the reader is
        // what makes decode() refuse it.
        r.spoil();
        return in;
    }
    in.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if ((bits[i] & ~Controls::valid) != 0) {
            r.spoil();
            return {};
        }
        in.push_back(Controls{bits[i]});
    }
    return in;
}

// Handshake messages: the magic, then the version, before anything else.
bool versionFirst(ByteReader& r, uint16_t& protocol) {
    if (r.u32() != magic || !r.ok()) return false;
    protocol = r.u16();
    return r.ok();
}

// A Hello may ask for 0 to 8 frames or send 0xFF for automatic; 9 to 254 are refused.
bool validDelay(uint8_t delay) { return delay <= maxDelay || delay == autoDelay; }

// `count` frames from `first` on must not run past the last frame number there is.
bool fitsFrames(uint32_t first, size_t count) { return static_cast<uint64_t>(first) + count <= UINT32_MAX; }

Kind readHello(ByteReader& r, uint16_t protocol, Hello& m) {
    m.protocol = protocol;
    m.gameVersion = r.text(maxVersionText);
    m.rules = r.u32();
    m.delay = r.u8();
    m.role = static_cast<Role>(r.u8());
    return validDelay(m.delay) && m.role <= Role::Watcher ? Kind::Hello : Kind::Malformed;
}

Kind readWelcome(ByteReader& r, uint16_t protocol, Welcome& m) {
    m.protocol = protocol;
    m.seed = r.u32();
    m.musicTracks = r.u8();
    m.delay = r.u8();
    // Unlike in a Hello, autoDelay is refused here: by now the delay must be a real number of
    // frames.
    return m.musicTracks <= 50 && m.delay <= maxDelay ? Kind::Welcome : Kind::Malformed;
}

Kind readRefuse(ByteReader& r, uint16_t protocol, Refuse& m) {
    m.protocol = protocol;
    const uint8_t reason = r.u8();
    // The range is checked on the raw byte, so only 1 to 3 ever become a RefuseReason.
    if (reason < static_cast<uint8_t>(RefuseReason::Version) || reason > static_cast<uint8_t>(RefuseReason::Full)) {
        return Kind::Malformed;
    }
    m.reason = static_cast<RefuseReason>(reason);
    m.gameVersion = r.text(maxVersionText);
    m.rules = r.u32();
    return Kind::Refuse;
}

// A refusal is read whatever its version: it names the other build.
Kind readHandshake(Type type, ByteReader& r, Decoded& d) {
    uint16_t protocol = 0;
    if (!versionFirst(r, protocol)) return Kind::Malformed;
    // Another version may lay out the rest differently, so reading stops here. A Refuse goes on
    // regardless, which means its layout has to stay the same from version to version.
    if (protocol != version && type != Type::Refuse) {
        d.otherVersion = protocol;
        return Kind::OtherVersion;
    }
    if (type == Type::Hello) return readHello(r, protocol, d.hello);
    if (type == Type::Welcome) return readWelcome(r, protocol, d.welcome);
    return readRefuse(r, protocol, d.refuse);
}

Kind readInputs(ByteReader& r, Inputs& m) {
    m.acknowledged = r.u32();
    m.senderFrame = r.u32();
    // Travels as a plain byte and gets its sign back here: -3 is sent as 253 and read as -3.
    m.advantage = static_cast<int8_t>(r.u8());
    m.firstFrame = r.u32();
    m.inputs = controls(r);
    const uint8_t hasChecksum = r.u8();
    // The flag must be exactly 0 or 1. With 1, twelve more bytes follow; with 0, checksumFrame
    // stays empty.
    if (hasChecksum > 1) return Kind::Malformed;
    if (hasChecksum == 1) {
        m.checksumFrame = r.u32();
        m.checksum = r.u64();
    }
    m.clockMs = r.u32();
    m.echoMs = r.u32();
    m.heldMs = r.u16();
    return fitsFrames(m.firstFrame, m.inputs.size()) ? Kind::Inputs : Kind::Malformed;
}

Kind readWatchState(ByteReader& r, WatchState& m) {
    m.offset = r.u16();
    const size_t n = r.u8();
    const uint8_t* bytes = r.take(n);
    // The offset is added as a size_t and cannot wrap. A piece at 16200 may hold 184 bytes, ending
    // at 16384 exactly; 185 would pass the limit.
    if (bytes == nullptr || n == 0 || n > maxStatePiece || m.offset + n > maxStateBytes) return Kind::Malformed;
    m.bytes.assign(bytes, bytes + n);
    return Kind::WatchState;
}

// Runs of equal frames: red's controls, blue's, and how many frames (1..).
Kind readWatchInputs(ByteReader& r, WatchInputs& m) {
    m.firstFrame = r.u32();
    const size_t runs = r.u8();
    if (runs > maxRunsPerMessage) return Kind::Malformed;
    // Stops at the first short read rather than going through all the runs a cut message claims.
    for (size_t i = 0; i < runs && r.ok(); ++i) {
        const uint8_t red = r.u8();
        const uint8_t blue = r.u8();
        const size_t length = r.u8();
        const FramePair frame{Controls{red}, Controls{blue}};
        // A run the same as the one before would have been part of it: one
        // match has one encoding.
        const bool runOn = !m.frames.empty() && m.frames.back() == frame;
        // Checked before the frames are added, so the vector never grows past 128 whatever the
        // lengths say. Two runs of the same frame, 2 and then 3 long, are refused: they should
        // have come as one of 5.
        if (((red | blue) & ~Controls::valid) != 0 || length == 0 || runOn ||
            m.frames.size() + length > maxInputsPerMessage) {
            return Kind::Malformed;
        }
        m.frames.insert(m.frames.end(), length, frame);
    }
    return fitsFrames(m.firstFrame, m.frames.size()) ? Kind::WatchInputs : Kind::Malformed;
}

Kind readBye(ByteReader& r, Bye& m) {
    m.firstFrame = r.u32();
    m.inputs = controls(r);
    return fitsFrames(m.firstFrame, m.inputs.size()) ? Kind::Bye : Kind::Malformed;
}

Kind readDesync(ByteReader& r, Desync& m) {
    m.frame = r.u32();
    m.checksum = r.u64();
    m.acknowledged = r.u32();
    return Kind::Desync;
}

Kind readPing(ByteReader& r, Ping& m) {
    m.clockMs = r.u32();
    return Kind::Ping;
}

Kind readPong(ByteReader& r, Pong& m) {
    m.clockMs = r.u32();
    return Kind::Pong;
}

Kind readResend(ByteReader& r, Resend& m) {
    m.frame = r.u32();
    return Kind::Resend;
}

Kind readWatchStart(ByteReader& r, WatchStart& m) {
    m.frame = r.u32();
    m.stateBytes = r.u16();
    m.stateHash = r.u64();
    m.delay = r.u8();
    return m.stateBytes <= maxStateBytes && m.delay <= maxDelay ? Kind::WatchStart : Kind::Malformed;
}

Kind readWatchAck(ByteReader& r, WatchAck& m) {
    m.frame = r.u32();
    return Kind::WatchAck;
}

// The message's type, then its own fields; the caller checks that the reader
// came to the end unspoiled.
Kind readMessage(ByteReader& r, Decoded& d) {
    // Nothing has been read yet, so this measures the whole datagram, type byte included.
    if (r.left() > maxMessageBytes) return Kind::Malformed;
    const auto type = static_cast<Type>(r.u8());
    switch (type) {
    case Type::Hello:
    case Type::Welcome:
    case Type::Refuse: return readHandshake(type, r, d);
    case Type::Inputs: return readInputs(r, d.inputs);
    case Type::Bye: return readBye(r, d.bye);
    case Type::Desync: return readDesync(r, d.desync);
    case Type::Ping: return readPing(r, d.ping);
    case Type::Pong: return readPong(r, d.pong);
    case Type::Resend: return readResend(r, d.resend);
    case Type::WatchStart: return readWatchStart(r, d.watchStart);
    case Type::WatchState: return readWatchState(r, d.watchState);
    case Type::WatchInputs: return readWatchInputs(r, d.watchInputs);
    case Type::WatchAck: return readWatchAck(r, d.watchAck);
    }
    // Reached by a type byte that has no case above, such as 0 or 14. A new Type needs its case
    // there, or its messages end here.
    return Kind::Malformed;
}

}  // namespace

std::vector<uint8_t> encode(const Hello& m) {
    return start(Type::Hello)
        .u32(magic)
        .u16(m.protocol)
        .text(m.gameVersion, maxVersionText)
        .u32(m.rules)
        .u8(m.delay)
        .u8(static_cast<uint8_t>(m.role))
        .done();
}

std::vector<uint8_t> encode(const Welcome& m) {
    return start(Type::Welcome).u32(magic).u16(m.protocol).u32(m.seed).u8(m.musicTracks).u8(m.delay).done();
}

std::vector<uint8_t> encode(const Refuse& m) {
    return start(Type::Refuse)
        .u32(magic)
        .u16(m.protocol)
        .u8(static_cast<uint8_t>(m.reason))
        .text(m.gameVersion, maxVersionText)
        .u32(m.rules)
        .done();
}

// With 128 inputs and a checksum this comes to 1 + 13 + 129 + 13 + 10 = 166 bytes: type, frame
// numbers and advantage, controls, checksum part, clocks.
std::vector<uint8_t> encode(const Inputs& m) {
    ByteWriter w = start(Type::Inputs);
    w.u32(m.acknowledged).u32(m.senderFrame).u8(static_cast<uint8_t>(m.advantage)).u32(m.firstFrame);
    controls(w, m.inputs);
    w.u8(m.checksumFrame ? 1 : 0);
    if (m.checksumFrame) w.u32(*m.checksumFrame).u64(m.checksum);
    return w.u32(m.clockMs).u32(m.echoMs).u16(m.heldMs).done();
}

std::vector<uint8_t> encode(const Bye& m) {
    ByteWriter w = start(Type::Bye);
    w.u32(m.firstFrame);
    controls(w, m.inputs);
    return w.done();
}

std::vector<uint8_t> encode(const Desync& m) {
    return start(Type::Desync).u32(m.frame).u64(m.checksum).u32(m.acknowledged).done();
}

std::vector<uint8_t> encode(const Ping& m) { return start(Type::Ping).u32(m.clockMs).done(); }
std::vector<uint8_t> encode(const Pong& m) { return start(Type::Pong).u32(m.clockMs).done(); }
std::vector<uint8_t> encode(const Resend& m) { return start(Type::Resend).u32(m.frame).done(); }

std::vector<uint8_t> encode(const WatchStart& m) {
    return start(Type::WatchStart).u32(m.frame).u16(m.stateBytes).u64(m.stateHash).u8(m.delay).done();
}

std::vector<uint8_t> encode(const WatchState& m) {
    // Bytes past 200 are left out, so the caller must cut the state into pieces itself. An empty
    // piece would be refused by the reader. A full one takes 1 + 2 + 1 + 200 = 204 bytes, within
    // maxMessageBytes.
    const size_t n = std::min(m.bytes.size(), maxStatePiece);
    return start(Type::WatchState).u16(m.offset).u8(static_cast<uint8_t>(n)).raw(m.bytes.data(), n).done();
}

size_t framesThatFit(const std::vector<FramePair>& frames) {
    size_t runs = 0;
    size_t n = 0;
    for (; n < frames.size() && n < maxInputsPerMessage; ++n) {
        // A frame unlike the one before opens a new run. 130 equal frames are one run and stop at
        // 128 by the frame limit; frames that change every time stop at 64, when a 65th run would
        // open.
        if (n == 0 || !(frames[n] == frames[n - 1])) {
            if (runs == maxRunsPerMessage) break;
            ++runs;
        }
    }
    return n;
}

// As many whole runs as fit; the frames past them go in the next message.
std::vector<uint8_t> encode(const WatchInputs& m) {
    std::vector<std::pair<FramePair, size_t>> runs;
    // The same count a sender gets from framesThatFit(), so it can tell which frame the next
    // message starts from. It also keeps the run count and each run's length small enough for
    // their single bytes.
    const size_t carried = framesThatFit(m.frames);
    for (size_t i = 0; i < carried; ++i) {
        if (!runs.empty() && runs.back().first == m.frames[i]) {
            ++runs.back().second;
        } else {
            runs.emplace_back(m.frames[i], 1);
        }
    }
    ByteWriter w = start(Type::WatchInputs);
    w.u32(m.firstFrame).u8(static_cast<uint8_t>(runs.size()));
    for (const auto& [frame, length] : runs) w.u8(frame.red.bits).u8(frame.blue.bits).u8(static_cast<uint8_t>(length));
    return w.done();
}

std::vector<uint8_t> encode(const WatchAck& m) { return start(Type::WatchAck).u32(m.frame).done(); }

// Only the member that `kind` names is to be read. After Malformed, some members may be half
// filled.
Decoded decode(const uint8_t* data, size_t size) {
    Decoded d;
    ByteReader r(data, size);
    d.kind = readMessage(r, d);
    // A reader may have returned its own kind after a short read, or left bytes over; both become
    // Malformed here. OtherVersion is let through because its remaining bytes were left unread on
    // purpose.
    if (d.kind != Kind::OtherVersion && !(r.ok() && r.atEnd())) d.kind = Kind::Malformed;
    return d;
}

}  // namespace protocol
