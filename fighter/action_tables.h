// The numbers behind the fighter's actions: how long each lasts, when it
// fires, hides, queues and ends, what it sounds like, and which keys start or
// convert it. The state machine in actions.cpp reads only these tables.
#pragma once

#include <array>
#include <cstdint>

#include "catalogue/slots.h"
#include "fighter/player.h"
#include "frame/controls.h"

namespace actions {

constexpr int32_t none = -1;

// What a timed action turns into when it ends with nothing queued.
enum class FollowUp { Stand, Cover };

struct ActionInfo {
    int32_t exposure;    // `exposed` when the action is started or converted to
    int32_t startSound;  // slot played at the action's frame 1, or none
    // Timed actions only (the rest leave these at none):
    int32_t fireFrame;   // frame on which fire() is called
    int32_t fireHeight;  // the bullet's height in pixels above the ground line
    int32_t coverFrame;  // frame from which the fighter is no longer exposed
    int32_t queueFrom;   // keys are read into `queued` from this frame on
    int32_t endFrame;    // finishAction from this frame on
    bool moves;          // one cell toward the opponent at the end
    FollowUp followUp;
    int32_t restartFrom = none;  // a fresh shoot press starts it again from this frame on
    int32_t refillFrame = none;  // the gun is filled on this frame (not while invincible)
};

// A Shot may be fired again by a fresh press from its fire frame on.
constexpr int32_t shotRestartFrom = 6;
// A Reload fills the gun on this frame; before it, a full gun makes it a Feint.
constexpr int32_t reloadRefillFrame = 60;

// Indexed by action number.
constexpr std::array<ActionInfo, actionCount> actionInfo{{
    //  exp  sound          fire  height cover queue end  moves  follow-up  restart  refill
    {1, none, none, none, none, none, none, false, FollowUp::Stand},                             // Stand
    {0, none, none, none, none, none, none, false, FollowUp::Stand},                             // Hide
    {1, none, none, none, none, none, none, false, FollowUp::Stand},                             // Rise
    {0, none, none, none, none, none, none, false, FollowUp::Stand},                             // Duck
    {1, se::Step, none, none, 23, 20, 30, true, FollowUp::Cover},                                // Step
    {0, none, none, none, none, none, none, false, FollowUp::Stand},                             // (unused)
    {1, none, 6, 86, none, 20, 30, false, FollowUp::Stand, shotRestartFrom},                     // Shot
    {0, se::Feint, none, none, none, 14, 24, false, FollowUp::Cover},                            // Feint
    {1, se::Step, 12, 95, none, 34, 44, true, FollowUp::Stand},                                  // StepShot
    {1, se::Step, none, none, 12, 42, 52, true, FollowUp::Cover},                                // Rolling
    {1, none, 17, 70, none, 18, 28, false, FollowUp::Cover},                                     // DefensiveShot
    {0, se::Reload, none, none, none, 74, 84, false, FollowUp::Cover, none, reloadRefillFrame},  // Reload
    {0, none, none, none, none, none, none, false, FollowUp::Stand},                             // StandDown
    {0, none, none, none, none, none, none, false, FollowUp::Stand},                             // CrouchDown
    {0, none, none, none, none, none, none, false, FollowUp::Stand},                             // StepDown
}};

// The roll's own sound, a few frames into the roll.
constexpr int32_t rollSoundFrame = 4;
constexpr int rollSound = se::Rolling;

// Rise and Duck: a change of stance that settles after a fixed number of updates.
struct StanceChange {
    Action change;
    int32_t length;
    Action settlesInto;
};
constexpr std::array<StanceChange, 2> stanceChanges{{
    {Rise, 6, Stand},
    {Duck, 6, Hide},
}};

// The back key decides cover: held while upright ducks, released in cover rises.
struct CoverToggle {
    Action from;
    bool backHeld;
    Action to;
};
constexpr std::array<CoverToggle, 4> coverToggles{{
    {Stand, true, Duck},
    {Rise, true, Duck},
    {Hide, false, Rise},
    {Duck, false, Rise},
}};

enum class Need { Held, NotHeld, Any };

// The move decision: first matching row wins. The forward family outranks the
// back family, and within a family special outranks shoot outranks forward.
struct MoveRow {
    Need forward;
    Need back;
    Control pressed;  // must be just pressed
    Action move;
};
constexpr std::array<MoveRow, 7> moveRows{{
    {Need::Held, Need::Any, Control::Special, Rolling},
    {Need::Held, Need::Any, Control::Shoot, StepShot},
    {Need::Held, Need::Any, Control::Forward, Step},
    {Need::NotHeld, Need::Held, Control::Special, Reload},
    {Need::NotHeld, Need::Held, Control::Shoot, DefensiveShot},
    {Need::NotHeld, Need::NotHeld, Control::Special, Feint},
    {Need::NotHeld, Need::NotHeld, Control::Shoot, Shot},
}};

// Early conversions: during the first frames of an action a key turns it into
// a related action that keeps the frame count. Rows of one action are tried in
// order, and a later match overrides an earlier one.
enum class Trigger { JustPressed, NotHeld, GunFull };
struct Conversion {
    Action from;
    int32_t before;  // applies while frame < before
    Trigger trigger;
    Control control;  // unused for GunFull
    Action to;
};
constexpr std::array<Conversion, 9> conversions{{
    {Step, 5, Trigger::JustPressed, Control::Shoot, StepShot},
    {Step, 5, Trigger::JustPressed, Control::Special, Rolling},
    {Shot, 2, Trigger::JustPressed, Control::Back, DefensiveShot},
    {Shot, 2, Trigger::JustPressed, Control::Forward, StepShot},
    {Feint, 2, Trigger::JustPressed, Control::Back, Reload},
    {Feint, 2, Trigger::JustPressed, Control::Forward, Rolling},
    {DefensiveShot, 2, Trigger::NotHeld, Control::Back, Shot},
    {Reload, reloadRefillFrame, Trigger::GunFull, Control::Back, Feint},
    {Reload, 2, Trigger::NotHeld, Control::Back, Feint},
}};

}  // namespace actions
