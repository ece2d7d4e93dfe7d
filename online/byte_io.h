// Little-endian fields in and out of a datagram. A Reader that runs past the
// end or meets a value out of range stays spoiled: the caller checks ok()
// once at the end instead of after every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteWriter {
public:
    ByteWriter& u8(uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    ByteWriter& u16(uint16_t v) { return little(v, 2); }
    ByteWriter& u32(uint32_t v) { return little(v, 4); }
    ByteWriter& raw(const uint8_t* data, size_t size) {
        bytes_.insert(bytes_.end(), data, data + size);
        return *this;
    }
    std::vector<uint8_t> done() { return std::move(bytes_); }

private:
    ByteWriter& little(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == size_; }
    void spoil() { ok_ = false; }
    uint8_t u8() { return static_cast<uint8_t>(little(1)); }
    uint16_t u16() { return static_cast<uint16_t>(little(2)); }
    uint32_t u32() { return static_cast<uint32_t>(little(4)); }
    // The next `n` bytes, or nullptr (and spoiled) when there are fewer.
    const uint8_t* take(size_t n) {
        if (!ok_ || size_ - at_ < n) {
            ok_ = false;
            return nullptr;
        }
        at_ += n;
        return data_ + at_ - n;
    }

private:
    uint32_t little(int n) {
        const uint8_t* p = take(static_cast<size_t>(n));
        if (p == nullptr) return 0;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
        return v;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};
