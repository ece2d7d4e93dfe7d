// What a frame of the rules asks of the world around them: sounds, music, and
// the events a trace reports. The rules only append; whoever runs the frame
// plays, prints or compares the list afterwards, in order.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "frame/constants.h"
#include "frame/side.h"

// One kind of effect each, with what that kind carries.
namespace effect {
struct Sound {
    int32_t slot;  // of soundHandles
    bool operator==(const Sound&) const = default;
};
struct Music {
    int32_t track;
    bool operator==(const Music&) const = default;
};
struct MusicStop {
    bool operator==(const MusicStop&) const = default;
};
struct SceneEntered {
    Scene scene;
    bool operator==(const SceneEntered&) const = default;
};
// The referee's record as a phase is set.
struct Phase {
    int32_t phase, round, redWins, blueWins, timeLeft;
    bool operator==(const Phase&) const = default;
};
// A fighter's action as the trace reports it.
struct Action {
    Side side;
    int32_t action, cell;
    bool operator==(const Action&) const = default;
};
struct Fire {
    Side side;
    int32_t cell, height;
    int32_t ammo;  // after the shot
    bool operator==(const Fire&) const = default;
};
// A shot with an empty gun.
struct Empty {
    Side side;
    bool operator==(const Empty&) const = default;
};
struct Hit {
    Side side;     // the fighter knocked down
    int32_t cell;  // the bullet's
    bool operator==(const Hit&) const = default;
};
}  // namespace effect

using Effect = std::variant<effect::Sound, effect::Music, effect::MusicStop, effect::SceneEntered, effect::Phase,
                            effect::Action, effect::Fire, effect::Empty, effect::Hit>;

// Whether `e` is the entry into `scene`.
inline bool entersScene(const Effect& e, Scene scene) {
    const auto* entered = std::get_if<effect::SceneEntered>(&e);
    return entered && entered->scene == scene;
}

class Effects {
public:
    void clear() { list_.clear(); }
    const std::vector<Effect>& list() const { return list_; }
    bool operator==(const Effects&) const = default;

    void sound(int32_t slot) { add(effect::Sound{slot}); }
    void music(int32_t track) { add(effect::Music{track}); }
    void musicStop() { add(effect::MusicStop{}); }
    void scene(Scene entered) { add(effect::SceneEntered{entered}); }
    void phase(int32_t phase, int32_t round, int32_t redWins, int32_t blueWins, int32_t timeLeft) {
        add(effect::Phase{phase, round, redWins, blueWins, timeLeft});
    }
    void action(Side side, int32_t action, int32_t cell) { add(effect::Action{side, action, cell}); }
    void fire(Side side, int32_t cell, int32_t height, int32_t ammo) { add(effect::Fire{side, cell, height, ammo}); }
    void empty(Side side) { add(effect::Empty{side}); }
    void hit(Side side, int32_t cell) { add(effect::Hit{side, cell}); }

    void add(const Effect& e) { list_.push_back(e); }

private:
    std::vector<Effect> list_;
};
