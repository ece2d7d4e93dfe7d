/*
 * Writes a beacon to bytes and reads it back, with the name passing through the same cleaning in
 * both directions. The offsets read in decode mirror the order of the pushes in encode, so a
 * change of layout has to touch both, and beaconHeaderBytes with them.
 */
#include "online/lan_beacon.h"

#include <algorithm>
#include <cstring>

namespace lan {

namespace {

constexpr uint8_t magic[4] = {'H', 'D', 'L', 'N'};

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xFF));
}

// The inverse of put16: 0x6C then 0x4C gives 27724.
uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

// Works byte by byte, so a letter of two bytes in UTF-8 becomes two question marks.
char drawable(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    return kept ? c : '?';
}

}  // namespace

std::string cleanName(const std::string& name) {
    std::string clean = name.substr(0, maxNameBytes);
    std::transform(clean.begin(), clean.end(), clean.begin(), drawable);
    return clean;
}

std::vector<uint8_t> encode(const Beacon& beacon) {
    const std::string name = cleanName(beacon.name);
    std::vector<uint8_t> out(std::begin(magic), std::end(magic));
    out.push_back(beaconVersion);
    put16(out, beacon.port);
    put16(out, beacon.waitedSeconds);
    // One byte is enough for the length, since cleanName has cut the name to maxNameBytes.
    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    return out;
}

std::optional<Beacon> decode(const uint8_t* data, size_t size) {
    // Comes first because the fixed offsets below, up to data[9], need the whole header to be
    // there.
    if (size < beaconHeaderBytes || size > maxBeaconBytes) return std::nullopt;
    if (std::memcmp(data, magic, sizeof magic) != 0 || data[4] != beaconVersion) return std::nullopt;
    const size_t nameBytes = data[9];
    // A name length of 4 is accepted only in a datagram of exactly 14 bytes.
    if (nameBytes > maxNameBytes || beaconHeaderBytes + nameBytes != size) return std::nullopt;
    Beacon b;
    b.port = get16(data + 5);
    b.waitedSeconds = get16(data + 7);
    if (b.port == 0) return std::nullopt;
    b.name = cleanName(std::string(reinterpret_cast<const char*>(data + beaconHeaderBytes), nameBytes));
    return b;
}

}  // namespace lan
