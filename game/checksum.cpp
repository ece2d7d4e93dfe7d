#include "game/checksum.h"

#include <cstdio>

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

// Calls visit(name, index, value, bytes) for every field, in the canonical
// order. A '#' in a name stands for the index. Each record is taken apart
// with a structured binding, which names every field or does not compile:
// a field added to the state cannot escape the checksum unnoticed.
template <class Visit>
void visitState(const GameState& g, Visit&& visit) {
    const auto i32 = [&](const char* name, int index, int32_t value) {
        visit(name, index, static_cast<uint32_t>(value), 4);
    };
    static_assert(fieldCount<GameState>() == 6, "GameState changed: visit the new field below");
    const Battle& battle = g;
    const auto& [gameMatch, players, bullets, reportedAction] = battle;
    for (int s = 0; s < 2; ++s) {
        const auto& [side, pos, action, frame, queued, exposed, down, ammo, frozen, invincible] = players[s];
        i32("players[#].side", s, side);
        i32("players[#].pos", s, pos);
        i32("players[#].action", s, action);
        i32("players[#].frame", s, frame);
        i32("players[#].queued", s, queued);
        i32("players[#].exposed", s, exposed);
        i32("players[#].down", s, down);
        i32("players[#].ammo", s, ammo);
        i32("players[#].frozen", s, frozen);
        i32("players[#].invincible", s, invincible);
    }
    const auto& [phase, phaseTimer, round, redWins, blueWins, timeLeft] = gameMatch;
    i32("gameMatch.phase", -1, phase);
    i32("gameMatch.phaseTimer", -1, phaseTimer);
    i32("gameMatch.round", -1, round);
    i32("gameMatch.redWins", -1, redWins);
    i32("gameMatch.blueWins", -1, blueWins);
    i32("gameMatch.timeLeft", -1, timeLeft);
    i32("bullets.size", -1, static_cast<int32_t>(bullets.size()));
    for (size_t i = 0; i < bullets.size(); ++i) {
        const auto& [cell, bulletSide, height] = bullets[i];
        i32("bullets[#].cell", static_cast<int>(i), cell);
        i32("bullets[#].side", static_cast<int>(i), bulletSide);
        i32("bullets[#].height", static_cast<int>(i), height);
    }
    i32("reportedAction[#]", 0, reportedAction[0]);
    i32("reportedAction[#]", 1, reportedAction[1]);
    const auto& [randomState, randomIndex] = g.random;
    i32("random.index", -1, randomIndex);
    for (int k = 0; k < RandomGenerator::stateSize; ++k) visit("random.state[#]", k, randomState[k], 4);
    i32("scene", -1, static_cast<int32_t>(g.scene));
    visit("frameCount", -1, g.frameCount, 4);
    const auto& [keyNow, keyPrev] = g.keys;
    for (int k = 0; k < 256; ++k) visit("keyNow[#]", k, keyNow[k], 1);
    for (int k = 0; k < 256; ++k) visit("keyPrev[#]", k, keyPrev[k], 1);
    i32("musicTracks", -1, g.musicTracks);
}

uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

uint64_t loadLittleEndian(const uint8_t* p, size_t n) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= static_cast<uint64_t>(p[i]) << (8 * i);
    return w;
}

// A multiply-rotate hash over 8-byte words, finished with a full avalanche.
uint64_t hash64(const std::vector<uint8_t>& bytes) {
    constexpr uint64_t k1 = 0x87C37B91114253D5ull;
    constexpr uint64_t k2 = 0x4CF5AD432745937Full;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (bytes.size() * k1);
    size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        h ^= rotl(loadLittleEndian(&bytes[at], 8) * k1, 31) * k2;
        h = rotl(h, 27) * 5 + 0x52DCE729;
    }
    if (at < bytes.size()) h ^= rotl(loadLittleEndian(&bytes[at], bytes.size() - at) * k1, 31) * k2;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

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
    visitState(g, [&](const char* name, int index, uint32_t value, int) { out.push_back({name, index, value}); });
    return out;
}

}  // namespace

void canonicalBytes(const GameState& game, std::vector<uint8_t>& out) {
    size_t size = 0;
    visitState(game, [&](const char*, int, uint32_t, int bytes) { size += static_cast<size_t>(bytes); });
    out.resize(size);
    uint8_t* at = out.data();
    visitState(game, [&](const char*, int, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) *at++ = static_cast<uint8_t>(value >> (8 * i));
    });
}

uint64_t checksum(const GameState& game) {
    thread_local std::vector<uint8_t> bytes;
    canonicalBytes(game, bytes);
    return hash64(bytes);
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
