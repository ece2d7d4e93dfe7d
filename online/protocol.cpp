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

}  // namespace

std::vector<uint8_t> encode(const Hello& m) {
    return Writer(Type::Hello).u32(magic).u16(m.protocol).text(m.gameVersion).done();
}

std::vector<uint8_t> encode(const Welcome& m) {
    return Writer(Type::Welcome).u32(magic).u16(m.protocol).u32(m.seed).u8(m.musicTracks).done();
}

std::vector<uint8_t> encode(const Refuse& m) {
    return Writer(Type::Refuse)
        .u32(magic)
        .u16(m.protocol)
        .u8(static_cast<uint8_t>(m.reason))
        .text(m.gameVersion)
        .done();
}

std::vector<uint8_t> encode(const Inputs& m) {
    Writer w(Type::Inputs);
    w.u32(m.acknowledged).u32(m.senderFrame).u8(static_cast<uint8_t>(m.advantage)).u32(m.firstFrame).inputs(m.inputs);
    w.u8(m.checksumFrame ? 1 : 0);
    if (m.checksumFrame) w.u32(*m.checksumFrame).u64(m.checksum);
    return w.done();
}

std::vector<uint8_t> encode(const Bye& m) { return Writer(Type::Bye).u32(m.firstFrame).inputs(m.inputs).done(); }

std::vector<uint8_t> encode(const Desync& m) { return Writer(Type::Desync).u32(m.frame).done(); }

Decoded decode(const uint8_t* data, size_t size) {
    Decoded d;
    Reader r(data, size);
    const uint8_t type = r.u8();
    auto finish = [&](Decoded::Kind kind) {
        d.kind = r.ok() && r.atEnd() ? kind : Decoded::Kind::Malformed;
        return d;
    };
    // Handshake messages: the magic, then the version, before anything else.
    auto versionFirst = [&](uint16_t& protocol) {
        if (r.u32() != magic || !r.ok()) return false;
        protocol = r.u16();
        return r.ok();
    };
    switch (static_cast<Type>(type)) {
    case Type::Hello:
    case Type::Welcome:
    case Type::Refuse: {
        uint16_t protocol = 0;
        if (!versionFirst(protocol)) return d;
        if (protocol != version && static_cast<Type>(type) != Type::Refuse) {
            d.kind = Decoded::Kind::OtherVersion;
            d.otherVersion = protocol;
            return d;
        }
        if (static_cast<Type>(type) == Type::Hello) {
            d.hello.protocol = protocol;
            d.hello.gameVersion = r.text();
            return finish(Decoded::Kind::Hello);
        }
        if (static_cast<Type>(type) == Type::Welcome) {
            d.welcome.protocol = protocol;
            d.welcome.seed = r.u32();
            d.welcome.musicTracks = r.u8();
            if (d.welcome.musicTracks > 50) return d;
            return finish(Decoded::Kind::Welcome);
        }
        // A refusal is read whatever its version: it says why, and which.
        d.refuse.protocol = protocol;
        const uint8_t reason = r.u8();
        if (reason != static_cast<uint8_t>(RefuseReason::Version) && reason != static_cast<uint8_t>(RefuseReason::Busy)) {
            return d;
        }
        d.refuse.reason = static_cast<RefuseReason>(reason);
        d.refuse.gameVersion = r.text();
        return finish(Decoded::Kind::Refuse);
    }
    case Type::Inputs: {
        Inputs& m = d.inputs;
        m.acknowledged = r.u32();
        m.senderFrame = r.u32();
        m.advantage = static_cast<int8_t>(r.u8());
        m.firstFrame = r.u32();
        m.inputs = r.inputs(0);
        const uint8_t hasChecksum = r.u8();
        if (hasChecksum > 1) return d;
        if (hasChecksum == 1) {
            m.checksumFrame = r.u32();
            m.checksum = r.u64();
        }
        if (r.ok() && static_cast<uint64_t>(m.firstFrame) + m.inputs.size() > UINT32_MAX) return d;
        return finish(Decoded::Kind::Inputs);
    }
    case Type::Bye:
        d.bye.firstFrame = r.u32();
        d.bye.inputs = r.inputs(0);
        if (r.ok() && static_cast<uint64_t>(d.bye.firstFrame) + d.bye.inputs.size() > UINT32_MAX) return d;
        return finish(Decoded::Kind::Bye);
    case Type::Desync:
        d.desync.frame = r.u32();
        return finish(Decoded::Kind::Desync);
    }
    return d;
}

}  // namespace protocol
