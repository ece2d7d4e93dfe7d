#include "game/checksum.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "base/byte_io.h"

namespace {

// How many initialisers an aggregate takes: its fields, a base counting as one.
struct AnyField {
    template <class T>
    operator T() const;
};
template <class T, class... Fields>
constexpr size_t fieldCount() {
    if constexpr (requires { T{Fields{}..., AnyField{}}; }) {
        return fieldCount<T, Fields..., AnyField>();
    } else {
        return sizeof...(Fields);
    }
}

// Calls visit(name, index, field, bytes) for every field, in the canonical
// order: `field` is the field itself (const for a const state), written as a
// little-endian integer of `bytes` bytes. A '#' in a name stands for the
// index. Each record is taken apart with a structured binding, which names
// every field or does not compile: a field added to the state cannot escape
// the checksum unnoticed. Filling a state, the bullet count read resizes the
// lane (never past maxBulletsRead).
constexpr int32_t maxBulletsRead = 1024;

template <class State, class Visit>
void visitState(State& g, Visit&& visit) {
    static_assert(fieldCount<GameState>() == 6, "GameState changed: visit the new field below");
    using BattlePart = std::conditional_t<std::is_const_v<State>, const Battle, Battle>;
    BattlePart& battle = g;
    auto& [referee, players, bullets, reportedAction] = battle;
    for (int s = 0; s < 2; ++s) {
        auto& [side, pos, action, frame, queued, exposed, down, ammo, frozen, invincible] = players[s];
        visit("players[#].side", s, side, 4);
        visit("players[#].pos", s, pos, 4);
        visit("players[#].action", s, action, 4);
        visit("players[#].frame", s, frame, 4);
        visit("players[#].queued", s, queued, 4);
        visit("players[#].exposed", s, exposed, 4);
        visit("players[#].down", s, down, 4);
        visit("players[#].ammo", s, ammo, 4);
        visit("players[#].frozen", s, frozen, 4);
        visit("players[#].invincible", s, invincible, 4);
    }
    auto& [phase, phaseTimer, round, redWins, blueWins, timeLeft] = referee;
    visit("referee.phase", -1, phase, 4);
    visit("referee.phaseTimer", -1, phaseTimer, 4);
    visit("referee.round", -1, round, 4);
    visit("referee.redWins", -1, redWins, 4);
    visit("referee.blueWins", -1, blueWins, 4);
    visit("referee.timeLeft", -1, timeLeft, 4);
    int32_t bulletCount = static_cast<int32_t>(bullets.size());
    visit("bullets.size", -1, bulletCount, 4);
    if constexpr (!std::is_const_v<State>)
        bullets.resize(static_cast<size_t>(std::clamp(bulletCount, 0, maxBulletsRead)));
    for (size_t i = 0; i < bullets.size(); ++i) {
        auto& [cell, bulletSide, height] = bullets[i];
        visit("bullets[#].cell", static_cast<int>(i), cell, 4);
        visit("bullets[#].side", static_cast<int>(i), bulletSide, 4);
        visit("bullets[#].height", static_cast<int>(i), height, 4);
    }
    visit("reportedAction[#]", 0, reportedAction[0], 4);
    visit("reportedAction[#]", 1, reportedAction[1], 4);
    auto& [randomState, randomIndex] = g.random;
    visit("random.index", -1, randomIndex, 4);
    for (int k = 0; k < RandomGenerator::stateSize; ++k) visit("random.state[#]", k, randomState[k], 4);
    visit("scene", -1, g.scene, 4);
    visit("frameCount", -1, g.frameCount, 4);
    auto& [keyNow, keyPrev] = g.keys;
    for (int k = 0; k < 256; ++k) visit("keyNow[#]", k, keyNow[k], 1);
    for (int k = 0; k < 256; ++k) visit("keyPrev[#]", k, keyPrev[k], 1);
    visit("musicTracks", -1, g.musicTracks, 4);
}

// A field as its bytes hold it: signed ones sign-extended to 32 bits.
template <class T>
uint32_t fieldValue(T field) {
    return static_cast<uint32_t>(field);
}

uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

uint64_t loadLittleEndian(const uint8_t* p, size_t n) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
    return w;
}

}  // namespace

// A multiply-rotate hash over 8-byte words, finished with a full avalanche.
uint64_t hashBytes(const uint8_t* bytes, size_t size) {
    constexpr uint64_t k1 = 0x87C37B91114253D5ull;
    constexpr uint64_t k2 = 0x4CF5AD432745937Full;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (size * k1);
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        h ^= rotl(loadLittleEndian(bytes + at, 8) * k1, 31) * k2;
        h = rotl(h, 27) * 5 + 0x52DCE729;
    }
    if (at < size) h ^= rotl(loadLittleEndian(bytes + at, size - at) * k1, 31) * k2;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

namespace {

std::string fieldName(const char* name, int index) {
    std::string text = name;
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.replace(hash, 1, std::to_string(index));
    return text;
}

struct Field {
    const char* name;
    int index;
    uint32_t value;
};

std::vector<Field> fields(const GameState& g) {
    std::vector<Field> out;
    visitState(g, [&](const char* name, int index, const auto& field, int) {
        out.push_back({name, index, fieldValue(field)});
    });
    return out;
}

}  // namespace

void canonicalBytes(const GameState& game, std::vector<uint8_t>& out) {
    size_t size = 0;
    visitState(game, [&](const char*, int, const auto&, int bytes) { size += static_cast<size_t>(bytes); });
    out.resize(size);
    uint8_t* at = out.data();
    visitState(game, [&](const char*, int, const auto& field, int bytes) {
        const uint32_t value = fieldValue(field);
        for (int i = 0; i < bytes; ++i) *at++ = static_cast<uint8_t>(value >> (8 * i));
    });
}

uint64_t checksum(const GameState& game) {
    thread_local std::vector<uint8_t> bytes;
    canonicalBytes(game, bytes);
    return hashBytes(bytes.data(), bytes.size());
}

bool readCanonicalBytes(const uint8_t* bytes, size_t size, GameState& game) {
    GameState read;
    ByteReader in(bytes, size);
    visitState(read, [&](const char*, int, auto& field, int width) {
        field = static_cast<std::remove_reference_t<decltype(field)>>(in.little(static_cast<size_t>(width)));
    });
    if (!in.ok() || in.left() != 0) return false;
    // A value its field cannot hold, or a lane cut short, reads back otherwise.
    std::vector<uint8_t> again;
    canonicalBytes(read, again);
    if (!std::equal(again.begin(), again.end(), bytes, bytes + size)) return false;
    game = std::move(read);
    return true;
}

std::string firstDifference(const GameState& a, const GameState& b) {
    const std::vector<Field> fa = fields(a);
    const std::vector<Field> fb = fields(b);
    for (size_t i = 0; i < fa.size() && i < fb.size(); ++i) {
        // Fields line up until bullets.size, which differs first if the queues do.
        if (fa[i].value != fb[i].value) {
            return fieldName(fa[i].name, fa[i].index) + " " + std::to_string(static_cast<int32_t>(fa[i].value)) +
                   " vs " + std::to_string(static_cast<int32_t>(fb[i].value));
        }
    }
    return "";
}
