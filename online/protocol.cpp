#include "online/protocol.h"

#include <algorithm>
#include <cstddef>

namespace protocol {
namespace {

class Writer {
public:
    explicit Writer(Type type) { u8(static_cast<uint8_t>(type)); }
    Writer& u8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    Writer& u16(uint16_t v) { return little(v, 2); }
    Writer& u32(uint32_t v) { return little(v, 4); }
    Writer& u64(uint64_t v) { return little(v, 8); }
    Writer& text(const std::string& s) {
        const size_t n = std::min(s.size(), maxVersionText);
        u8(static_cast<uint8_t>(n));
        bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        return *this;
    }
    Writer& inputs(const std::vector<Controls>& in) {
        const size_t n = std::min(in.size(), maxInputsPerMessage);
        u8(static_cast<uint8_t>(n));
        for (size_t i = 0; i < n; ++i) u8(in[i].bits);
        return *this;
    }
    std::vector<uint8_t> done() { return std::move(bytes_); }

private:
    Writer& little(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// Reads fields in order; any read past the end, or a value out of range,
// spoils the whole message.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == size_; }
    uint8_t u8() { return static_cast<uint8_t>(little(1)); }
    uint16_t u16() { return static_cast<uint16_t>(little(2)); }
    uint32_t u32() { return static_cast<uint32_t>(little(4)); }
    uint64_t u64() { return little(8); }
    std::string text() {
        const size_t n = u8();
        if (n > maxVersionText || !take(n)) return fail<std::string>();
        std::string s;
        for (size_t i = at_ - n; i < at_; ++i) {
            const char c = static_cast<char>(data_[i]);
            if (c < 0x20 || c > 0x7E) return fail<std::string>();  // printable ASCII only: it is shown on screen
            s.push_back(c);
        }
        return s;
    }
    // The next `n` bytes, or null.
    const uint8_t* bytes(size_t n) { return take(n) ? data_ + at_ - n : nullptr; }
    std::vector<Controls> inputs(size_t least) {
        const size_t n = u8();
        if (n < least || n > maxInputsPerMessage || !take(n)) return fail<std::vector<Controls>>();
        std::vector<Controls> in;
        in.reserve(n);
        for (size_t i = at_ - n; i < at_; ++i) {
            if ((data_[i] & ~Controls::valid) != 0) return fail<std::vector<Controls>>();
            in.push_back(Controls{data_[i]});
        }
        return in;
    }

private:
    template <class T>
    T fail() {
        ok_ = false;
        return T{};
    }
    bool take(size_t n) {
        if (!ok_ || size_ - at_ < n) {
            ok_ = false;
            return false;
        }
        at_ += n;
        return true;
    }
    uint64_t little(int n) {
        if (!take(static_cast<size_t>(n))) return 0;
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(data_[at_ - static_cast<size_t>(n) + static_cast<size_t>(i)]) << (8 * i);
        return v;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Handshake messages: the magic, then the version, before anything else.
bool versionFirst(Reader& r, uint16_t& protocol) {
    if (r.u32() != magic || !r.ok()) return false;
    protocol = r.u16();
    return r.ok();
}

bool validDelay(uint8_t delay) { return delay <= maxDelay || delay == autoDelay; }

// `count` frames from `first` on must not run past the last frame number there is.
bool fitsFrames(uint32_t first, size_t count) { return static_cast<uint64_t>(first) + count <= UINT32_MAX; }

using Kind = Decoded::Kind;

Kind readHandshake(Type type, Reader& r, Decoded& d) {
    uint16_t protocol = 0;
    if (!versionFirst(r, protocol)) return Kind::Malformed;
    if (protocol != version && type != Type::Refuse) {
        d.otherVersion = protocol;
        return Kind::OtherVersion;
    }
    switch (type) {
    case Type::Hello:
        d.hello.protocol = protocol;
        d.hello.gameVersion = r.text();
        d.hello.rules = r.u32();
        d.hello.delay = r.u8();
        d.hello.role = static_cast<Role>(r.u8());
        return validDelay(d.hello.delay) && d.hello.role <= Role::Watcher ? Kind::Hello : Kind::Malformed;
    case Type::Welcome:
        d.welcome.protocol = protocol;
        d.welcome.seed = r.u32();
        d.welcome.musicTracks = r.u8();
        d.welcome.delay = r.u8();
        return d.welcome.musicTracks <= 50 && d.welcome.delay <= maxDelay ? Kind::Welcome : Kind::Malformed;
    default: {
        d.refuse.protocol = protocol;
        const uint8_t reason = r.u8();
        if (reason < static_cast<uint8_t>(RefuseReason::Version) || reason > static_cast<uint8_t>(RefuseReason::Full)) {
            return Kind::Malformed;
        }
        d.refuse.reason = static_cast<RefuseReason>(reason);
        d.refuse.gameVersion = r.text();
        d.refuse.rules = r.u32();
        return Kind::Refuse;
    }
    }
}

Kind readInputs(Reader& r, Inputs& m) {
    m.acknowledged = r.u32();
    m.senderFrame = r.u32();
    m.advantage = static_cast<int8_t>(r.u8());
    m.firstFrame = r.u32();
    m.inputs = r.inputs(0);
    const uint8_t hasChecksum = r.u8();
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

Kind readWatchState(Reader& r, WatchState& m) {
    m.offset = r.u16();
    const size_t n = r.u8();
    const uint8_t* bytes = r.bytes(n);
    if (bytes == nullptr || n == 0 || n > maxStatePiece || m.offset + n > maxStateBytes) return Kind::Malformed;
    m.bytes.assign(bytes, bytes + n);
    return Kind::WatchState;
}

// Runs of equal frames: red's controls, blue's, and how many frames (1..).
Kind readWatchInputs(Reader& r, WatchInputs& m) {
    m.firstFrame = r.u32();
    const size_t runs = r.u8();
    if (runs > maxRunsPerMessage) return Kind::Malformed;
    for (size_t i = 0; i < runs && r.ok(); ++i) {
        const uint8_t red = r.u8();
        const uint8_t blue = r.u8();
        const size_t length = r.u8();
        const FramePair frame{Controls{red}, Controls{blue}};
        // A run the same as the one before would have been part of it: one
        // match has one encoding.
        const bool runOn = !m.frames.empty() && m.frames.back() == frame;
        if (((red | blue) & ~Controls::valid) != 0 || length == 0 || runOn || m.frames.size() + length > maxInputsPerMessage) {
            return Kind::Malformed;
        }
        m.frames.insert(m.frames.end(), length, frame);
    }
    return fitsFrames(m.firstFrame, m.frames.size()) ? Kind::WatchInputs : Kind::Malformed;
}

}  // namespace

std::vector<uint8_t> encode(const Hello& m) {
    return Writer(Type::Hello)
        .u32(magic)
        .u16(m.protocol)
        .text(m.gameVersion)
        .u32(m.rules)
        .u8(m.delay)
        .u8(static_cast<uint8_t>(m.role))
        .done();
}

std::vector<uint8_t> encode(const Welcome& m) {
    return Writer(Type::Welcome).u32(magic).u16(m.protocol).u32(m.seed).u8(m.musicTracks).u8(m.delay).done();
}

std::vector<uint8_t> encode(const Refuse& m) {
    return Writer(Type::Refuse)
        .u32(magic)
        .u16(m.protocol)
        .u8(static_cast<uint8_t>(m.reason))
        .text(m.gameVersion)
        .u32(m.rules)
        .done();
}

std::vector<uint8_t> encode(const Inputs& m) {
    Writer w(Type::Inputs);
    w.u32(m.acknowledged).u32(m.senderFrame).u8(static_cast<uint8_t>(m.advantage)).u32(m.firstFrame).inputs(m.inputs);
    w.u8(m.checksumFrame ? 1 : 0);
    if (m.checksumFrame) w.u32(*m.checksumFrame).u64(m.checksum);
    return w.u32(m.clockMs).u32(m.echoMs).u16(m.heldMs).done();
}

std::vector<uint8_t> encode(const Bye& m) { return Writer(Type::Bye).u32(m.firstFrame).inputs(m.inputs).done(); }

std::vector<uint8_t> encode(const Desync& m) {
    return Writer(Type::Desync).u32(m.frame).u64(m.checksum).u32(m.acknowledged).done();
}

std::vector<uint8_t> encode(const Ping& m) { return Writer(Type::Ping).u32(m.clockMs).done(); }
std::vector<uint8_t> encode(const Pong& m) { return Writer(Type::Pong).u32(m.clockMs).done(); }
std::vector<uint8_t> encode(const Resend& m) { return Writer(Type::Resend).u32(m.frame).done(); }

std::vector<uint8_t> encode(const WatchStart& m) {
    return Writer(Type::WatchStart).u32(m.frame).u16(m.stateBytes).u64(m.stateHash).u8(m.delay).done();
}

std::vector<uint8_t> encode(const WatchState& m) {
    const size_t n = std::min(m.bytes.size(), maxStatePiece);
    Writer w(Type::WatchState);
    w.u16(m.offset).u8(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) w.u8(m.bytes[i]);
    return w.done();
}

size_t framesThatFit(const std::vector<FramePair>& frames) {
    size_t runs = 0;
    size_t n = 0;
    for (; n < frames.size() && n < maxInputsPerMessage; ++n) {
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
    const size_t carried = framesThatFit(m.frames);
    for (size_t i = 0; i < carried; ++i) {
        if (!runs.empty() && runs.back().first == m.frames[i]) {
            ++runs.back().second;
        } else {
            runs.emplace_back(m.frames[i], 1);
        }
    }
    Writer w(Type::WatchInputs);
    w.u32(m.firstFrame).u8(static_cast<uint8_t>(runs.size()));
    for (const auto& [frame, length] : runs) w.u8(frame.red.bits).u8(frame.blue.bits).u8(static_cast<uint8_t>(length));
    return w.done();
}

std::vector<uint8_t> encode(const WatchAck& m) { return Writer(Type::WatchAck).u32(m.frame).done(); }

Decoded decode(const uint8_t* data, size_t size) {
    Decoded d;
    if (size > maxMessageBytes) return d;
    Reader r(data, size);
    const auto type = static_cast<Type>(r.u8());
    Kind kind = Kind::Malformed;
    switch (type) {
    case Type::Hello:
    case Type::Welcome:
    case Type::Refuse:
        kind = readHandshake(type, r, d);
        if (kind == Kind::OtherVersion) {
            d.kind = kind;
            return d;
        }
        break;
    case Type::Inputs: kind = readInputs(r, d.inputs); break;
    case Type::Bye:
        d.bye.firstFrame = r.u32();
        d.bye.inputs = r.inputs(0);
        kind = fitsFrames(d.bye.firstFrame, d.bye.inputs.size()) ? Kind::Bye : Kind::Malformed;
        break;
    case Type::Desync:
        d.desync.frame = r.u32();
        d.desync.checksum = r.u64();
        d.desync.acknowledged = r.u32();
        kind = Kind::Desync;
        break;
    case Type::Ping:
        d.ping.clockMs = r.u32();
        kind = Kind::Ping;
        break;
    case Type::Pong:
        d.pong.clockMs = r.u32();
        kind = Kind::Pong;
        break;
    case Type::Resend:
        d.resend.frame = r.u32();
        kind = Kind::Resend;
        break;
    case Type::WatchStart:
        d.watchStart.frame = r.u32();
        d.watchStart.stateBytes = r.u16();
        d.watchStart.stateHash = r.u64();
        d.watchStart.delay = r.u8();
        kind = d.watchStart.stateBytes <= maxStateBytes && d.watchStart.delay <= maxDelay ? Kind::WatchStart : Kind::Malformed;
        break;
    case Type::WatchState: kind = readWatchState(r, d.watchState); break;
    case Type::WatchInputs: kind = readWatchInputs(r, d.watchInputs); break;
    case Type::WatchAck:
        d.watchAck.frame = r.u32();
        kind = Kind::WatchAck;
        break;
    }
    d.kind = r.ok() && r.atEnd() ? kind : Kind::Malformed;
    return d;
}

}  // namespace protocol
