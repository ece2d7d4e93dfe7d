// Little-endian fields into and out of bytes, for anything the game keeps or
// sends in a fixed byte form (the state's canonical bytes, replay files, the
// online messages, the lobby's). A reader never trusts its input: a read past
// the end, or a value out of range, gives 0 and spoils the reader, so the
// caller checks ok() once, after the last field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ByteWriter {
public:
    ByteWriter& u8(uint8_t v) { return little(v, 1); }
    ByteWriter& u16(uint16_t v) { return little(v, 2); }
    ByteWriter& u32(uint32_t v) { return little(v, 4); }
    ByteWriter& u64(uint64_t v) { return little(v, 8); }
    // Seven bits a byte, low first; the top bit says another byte follows.
    ByteWriter& varint(uint64_t v) {
        for (; v >= 0x80; v >>= 7) bytes_.push_back(static_cast<uint8_t>(v | 0x80));
        bytes_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteWriter& bytes(const std::vector<uint8_t>& b) { return raw(b.data(), b.size()); }
    ByteWriter& raw(const uint8_t* data, size_t size) {
        bytes_.insert(bytes_.end(), data, data + size);
        return *this;
    }
    // A length byte, then at most `longest` (at most 255) bytes of text.
    ByteWriter& text(const std::string& s, size_t longest = 255) {
        const size_t n = s.size() < longest ? s.size() : longest;
        u8(static_cast<uint8_t>(n));
        bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
        return *this;
    }
    std::vector<uint8_t>& data() { return bytes_; }
    std::vector<uint8_t> done() { return std::move(bytes_); }

private:
    ByteWriter& little(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    size_t offset() const { return at_; }
    size_t left() const { return size_ - at_; }
    bool atEnd() const { return at_ == size_; }
    void spoil() { ok_ = false; }

    uint8_t u8() { return static_cast<uint8_t>(little(1)); }
    uint16_t u16() { return static_cast<uint16_t>(little(2)); }
    uint32_t u32() { return static_cast<uint32_t>(little(4)); }
    uint64_t u64() { return little(8); }
    uint64_t little(size_t n) {
        const uint8_t* at = take(n);
        uint64_t v = 0;
        for (size_t i = 0; at != nullptr && i < n; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
        return v;
    }
    // At most ten bytes; a longer one, or one that does not fit 64 bits, spoils.
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = u8();
            if (!ok_ || (shift == 63 && b > 1)) break;
            v |= static_cast<uint64_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) return v;
        }
        ok_ = false;
        return 0;
    }
    // Printable ASCII only, at most `longest` bytes: what is read may be shown.
    std::string text(size_t longest = 255) {
        const size_t n = u8();
        if (n > longest) ok_ = false;
        const uint8_t* at = take(n);
        if (at == nullptr) return "";
        std::string s(reinterpret_cast<const char*>(at), n);
        for (char c : s) {
            if (c < 0x20 || c > 0x7E) ok_ = false;
        }
        return ok_ ? s : "";
    }
    // The next `n` bytes, or null (and spoiled) when fewer are left.
    const uint8_t* take(size_t n) {
        if (!ok_ || size_ - at_ < n) {
            ok_ = false;
            return nullptr;
        }
        at_ += n;
        return data_ + at_ - n;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};
