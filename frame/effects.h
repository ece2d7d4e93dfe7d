// What a frame of the rules asks of the world around them: sounds, music, and
// the events a trace reports. The rules only append; whoever runs the frame
// plays, prints or compares the list afterwards, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/constants.h"

enum class EffectKind : uint8_t {
    Sound,      // a: slot of soundHandles
    Music,      // a: track
    MusicStop,
    Scene,      // a: the scene just entered (a Scene)
    Phase,      // a..e: phase, round, red wins, blue wins, time left
    Action,     // a: side, b: action, c: cell
    Fire,       // a: side, b: cell, c: height, d: ammo after the shot
    Empty,      // a: side
    Hit,        // a: side knocked down, b: the bullet's cell
};

struct Effect {
    EffectKind kind;
    int32_t a = 0, b = 0, c = 0, d = 0, e = 0;

    bool operator==(const Effect&) const = default;
};

class Effects {
public:
    void clear() { list_.clear(); }
    const std::vector<Effect>& list() const { return list_; }
    bool operator==(const Effects&) const = default;

    void sound(int32_t slot) { add({EffectKind::Sound, slot}); }
    void music(int32_t track) { add({EffectKind::Music, track}); }
    void musicStop() { add({EffectKind::MusicStop}); }
    void scene(Scene entered) { add({EffectKind::Scene, static_cast<int32_t>(entered)}); }
    void phase(int32_t phase, int32_t round, int32_t redWins, int32_t blueWins, int32_t timeLeft) {
        add({EffectKind::Phase, phase, round, redWins, blueWins, timeLeft});
    }
    void action(int32_t side, int32_t action, int32_t cell) { add({EffectKind::Action, side, action, cell}); }
    void fire(int32_t side, int32_t cell, int32_t height, int32_t ammo) {
        add({EffectKind::Fire, side, cell, height, ammo});
    }
    void empty(int32_t side) { add({EffectKind::Empty, side}); }
    void hit(int32_t side, int32_t cell) { add({EffectKind::Hit, side, cell}); }

    void add(const Effect& e) { list_.push_back(e); }

private:
    std::vector<Effect> list_;
};
