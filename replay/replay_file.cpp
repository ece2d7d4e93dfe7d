/*
 * Turns a recorded match into bytes and back, and refuses bytes that do not describe a playable
 * one. A sealed file is the magic, the format, the total length, a header, the starting game
 * state, the controls as runs of equal frames, and a hash of everything before it. encode writes
 * the parts in that order and seal fills in the length and the hash. decode checks the envelope
 * first, then decodeBody reads the parts in the same order, and readFile adds the file system's
 * checks. Failures return false with a reason in problem, and the output replay may then be partly
 * filled.
 */
#include "replay/replay_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "base/byte_io.h"
#include "base/files.h"
#include "cpu/level.h"
#include "game/advance.h"
#include "game/checksum.h"

namespace replay {
namespace {

constexpr char magic[] = "HLWDRPLY";
// Leaves out the string's terminating zero, which is not written to the file.
constexpr size_t magicSize = sizeof magic - 1;
constexpr size_t hashSize = 8;
// The magic, the format and the length come first in every format.
constexpr size_t prefixSize = magicSize + 2 + 4;
// Far more than any match (a state, and a run for every frame) can need.
constexpr uint64_t largestFile = 64u << 20;

// A frame's controls as one number: red's five bits, then blue's.
uint16_t pack(const FrameControls& f) { return static_cast<uint16_t>(f.red.bits | f.blue.bits << 5); }
// Undoes pack: red bits 3 and blue bits 1 pack to 3 + 32 = 35, and 35 >> 5 gives the 1 back.
FrameControls unpack(uint16_t v) {
    return {Controls{static_cast<uint8_t>(v & Controls::valid)},
            Controls{static_cast<uint8_t>(v >> 5 & Controls::valid)}};
}
// The bits pack can set; readControls refuses a value with any other bit, which unpack would
// silently drop.
constexpr uint16_t packedValid = Controls::valid | Controls::valid << 5;

// Equal neighbouring frames become one run: A A A B is stored as (A, 3), (B, 1).
void writeControls(ByteWriter& out, const std::vector<FrameControls>& frames) {
    std::vector<std::pair<uint16_t, uint32_t>> runs;
    for (const FrameControls& f : frames) {
        if (!runs.empty() && runs.back().first == pack(f)) {
            ++runs.back().second;
        } else {
            runs.emplace_back(pack(f), 1);
        }
    }
    out.varint(runs.size());
    for (const auto& [value, length] : runs) out.u16(value).varint(length);
}

bool readControls(ByteReader& in, std::vector<FrameControls>& frames, std::string& problem) {
    const uint64_t runs = in.varint();
    // A run takes at least three bytes.
    if (!in.ok() || runs > in.left() / 3) return (problem = "the controls' runs are cut short"), false;
    frames.clear();
    for (uint64_t r = 0; r < runs; ++r) {
        const uint16_t value = in.u16();
        const uint64_t length = in.varint();
        if (!in.ok()) return (problem = "the controls' runs are cut short"), false;
        if ((value & ~packedValid) != 0) return (problem = "a frame's controls hold unknown keys"), false;
        // Subtracting cannot wrap, because the frames read so far never exceed maxFrames, whereas
        // adding a huge 64-bit length could. This also bounds the memory the insert below can
        // take.
        if (length == 0 || length > maxFrames - frames.size())
            return (problem = "a run of controls is out of range"), false;
        frames.insert(frames.end(), static_cast<size_t>(length), unpack(value));
    }
    // beginsAMatch reads the first frame without checking, so an empty list has to stop here.
    if (frames.empty()) return (problem = "no frames"), false;
    return true;
}

// The field order and widths must stay matched with readHeader, which has no tags to find its
// place by.
void writeHeader(ByteWriter& out, const Header& h, uint32_t frames) {
    out.text(h.gameVersion).u64(static_cast<uint64_t>(h.date)).u8(static_cast<uint8_t>(h.mode));
    for (int s = 0; s < 2; ++s) out.u8(static_cast<uint8_t>(h.seats[s])).u8(h.levels[s]);
    out.u8(static_cast<uint8_t>(h.ending)).u8(h.decided ? 1 : 0).u8(h.redWins).u8(h.blueWins);
    out.u32(frames).u64(h.endChecksum);
}

// Who sat where must fit the mode: two at this keyboard, one of them
// against the computer at a level it has, or one here and one remote.
bool seatsFitMode(const Header& h) {
    // Either side may hold either seat, so both orders count.
    const auto seatsAre = [&](Seat a, Seat b) {
        return (h.seats[0] == a && h.seats[1] == b) || (h.seats[0] == b && h.seats[1] == a);
    };
    for (int s = 0; s < 2; ++s) {
        const bool computer = h.seats[s] == Seat::Computer;
        const int level = h.levels[s];
        // A seat not held by the computer must carry level 0.
        if (computer ? (level < cpu::minLevel || level > cpu::maxLevel) : level != 0) return false;
    }
    switch (h.mode) {
    case Mode::Versus: return seatsAre(Seat::Here, Seat::Here);
    case Mode::Computer: return seatsAre(Seat::Here, Seat::Computer);
    case Mode::Online: return seatsAre(Seat::Here, Seat::Remote);
    }
    // Reached when the mode byte read from the file is none of the known modes.
    return false;
}

bool readHeader(ByteReader& in, Header& h, uint32_t& frames, std::string& problem) {
    h.gameVersion = in.text();
    h.date = static_cast<int64_t>(in.u64());
    h.mode = static_cast<Mode>(in.u8());
    for (int s = 0; s < 2; ++s) {
        h.seats[s] = static_cast<Seat>(in.u8());
        h.levels[s] = in.u8();
    }
    const uint8_t ending = in.u8();
    const uint8_t decided = in.u8();
    h.redWins = in.u8();
    h.blueWins = in.u8();
    frames = in.u32();
    h.endChecksum = in.u64();
    // One check covers all the reads above; nothing read is relied on before it.
    if (!in.ok()) return (problem = "the header is cut short"), false;
    if (!seatsFitMode(h)) return (problem = "the mode and the seats do not go together"), false;
    // Compared as a raw byte, so only a known value is turned into an Ending.
    if (ending != static_cast<uint8_t>(Ending::Title) && ending != static_cast<uint8_t>(Ending::Abandoned)) {
        return (problem = "unknown ending"), false;
    }
    h.ending = static_cast<Ending>(ending);
    if (decided > 1) return (problem = "unknown result"), false;
    h.decided = decided == 1;
    if (frames == 0 || frames > maxFrames) return (problem = "frame count out of range"), false;
    return true;
}

bool readStart(ByteReader& in, GameState& start, std::string& problem) {
    const uint64_t size = in.varint();
    // The size is compared with what is left before it is narrowed to size_t, so an oversized
    // claim takes no bytes and ends in the error below.
    const uint8_t* bytes = in.ok() && size <= in.left() ? in.take(static_cast<size_t>(size)) : nullptr;
    if (bytes == nullptr || !readCanonicalBytes(bytes, static_cast<size_t>(size), start)) {
        return (problem = "the game state does not read"), false;
    }
    if (start.scene != Scene::Title) return (problem = "the game state is not on the title"), false;
    return true;
}

// The first frame must take the game from the title into the match: every
// later state then comes from the rules alone, whatever else the saved
// state held.
bool beginsAMatch(const Replay& r) {
    // Works on a copy, since advance changes the state and r.start must stay as saved.
    GameState game = r.start;
    Effects effects;
    advance(game, frameKeys(r.frames.front()), effects);
    return game.scene == Scene::Battle;
}

bool decodeBody(ByteReader& in, Replay& r, std::string& problem) {
    uint32_t frames = 0;
    if (!readHeader(in, r.header, frames, problem) || !readStart(in, r.start, problem) ||
        !readControls(in, r.frames, problem)) {
        return false;
    }
    // The header's count and the sum of the run lengths are stored separately and must agree.
    if (r.frames.size() != frames) return (problem = "the controls do not cover the frames"), false;
    // The reader spans the whole file, so exactly the closing hash must remain unread.
    if (in.left() != hashSize) return (problem = "bytes past the controls"), false;
    if (!beginsAMatch(r)) return (problem = "its first frame does not begin a match"), false;
    return true;
}

}  // namespace

// Passing both key sets through FrameControls drops whatever a replay cannot store. Doing it to
// the previous keys too keeps the pair comparable.
KeyState controlsOnly(const KeyState& keys) {
    KeyState out;
    out.keyNow = frameKeys(frameControls(keys.keyNow));
    out.keyPrev = frameKeys(frameControls(keys.keyPrev));
    return out;
}

std::vector<uint8_t> encode(const Replay& r) {
    ByteWriter out;
    for (size_t i = 0; i < magicSize; ++i) out.u8(static_cast<uint8_t>(magic[i]));
    out.u16(format).u32(0);  // the length, filled in below
    writeHeader(out, r.header, static_cast<uint32_t>(r.frames.size()));
    std::vector<uint8_t> state;
    canonicalBytes(r.start, state);
    out.varint(state.size()).bytes(state);
    writeControls(out, r.frames);
    std::vector<uint8_t> bytes = out.done();
    seal(bytes);
    return bytes;
}

// Expects bytes that do not yet end in a hash, as it appends one on each call. The length counts
// those 8 coming bytes and is written low byte first: 300 becomes 44, 1, 0, 0. It has to be in
// place before hashing because the hash covers it.
void seal(std::vector<uint8_t>& bytes) {
    const auto length = static_cast<uint32_t>(bytes.size() + hashSize);
    for (int i = 0; i < 4; ++i) bytes[magicSize + 2 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
    const uint64_t hash = hashBytes(bytes.data(), bytes.size());
    for (size_t i = 0; i < hashSize; ++i) bytes.push_back(static_cast<uint8_t>(hash >> (8 * i)));
}

bool decode(const uint8_t* bytes, size_t size, Replay& r, std::string& problem) {
    if (size == 0) return (problem = "empty, not a replay file"), false;
    // Compares only as many bytes as there are, so a file holding just the first five letters of
    // the magic is reported as cut short, not as something else.
    if (std::memcmp(bytes, magic, std::min(size, magicSize)) != 0) return (problem = "not a replay file"), false;
    ByteReader in(bytes, size);
    in.take(magicSize);
    const uint16_t version = in.u16();
    const uint32_t length = in.u32();
    if (!in.ok()) return (problem = "cut short (" + std::to_string(size) + " bytes)"), false;
    // Tested before the length and the hash, so a newer file is named as such and not called
    // damaged.
    if (version > format) {
        problem = "made by a later version of the game (replay format " + std::to_string(version) +
                  "; this one reads " + std::to_string(format) + ")";
        return false;
    }
    // The smallest length allowed is 14 + 8 = 22. As size must equal length further on, stepping
    // back 8 bytes to the hash stays inside the data.
    if (version == 0 || length < prefixSize + hashSize) return (problem = "damaged (no such format)"), false;
    if (size < length) {
        problem = "cut short (" + std::to_string(size) + " of " + std::to_string(length) + " bytes)";
        return false;
    }
    if (size > length) return (problem = "damaged (" + std::to_string(size - length) + " bytes too many)"), false;
    ByteReader hash(bytes + size - hashSize, hashSize);
    if (hash.u64() != hashBytes(bytes, size - hashSize))
        return (problem = "damaged (its checksum does not match)"), false;
    std::string what;
    if (!decodeBody(in, r, what)) return (problem = "damaged (" + what + ")"), false;
    return true;
}

bool readFile(const std::string& path, Replay& r, std::string& problem) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A pipe or a device would be read without end.
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        return (problem = path + ": not a regular file"), false;
    }
    // A missing file or a directory sets ec, which skips the size limit and leaves the reason to
    // readWholeFile.
    const uint64_t size = fs::file_size(path, ec);
    if (!ec && size > largestFile) return (problem = path + ": not a replay file (too large)"), false;
    std::string text;
    std::string reason;
    if (!readWholeFile(path, text, reason)) return (problem = path + ": " + reason), false;
    if (!decode(reinterpret_cast<const uint8_t*>(text.data()), text.size(), r, reason)) {
        return (problem = path + ": " + reason), false;
    }
    return true;
}

}  // namespace replay
