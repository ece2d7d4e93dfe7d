// The fighter's picture for each action and frame.
#include "fighter/poses.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "catalogue/slots.h"
#include "fighter/player.h"

namespace {

namespace slot = chara;

// From frame `from` on (until the next row), the picture in slot `slot`.
struct Row {
    // The row lasts until the next row's `from`. Rows must be in ascending order, with the first
    // at 0, because the lookup stops at the first row that lies ahead.
    int32_t from;
    int slot;
};

// The spans only point at the Row arrays below, which live as long as the program, so an Animation
// can be copied freely.
struct Animation {
    std::span<const Row> rows;  // empty: the action draws nothing
    int32_t cycle = 0;          // frames per loop for the idle poses, 0 = no loop
    bool wide = false;          // 150 pixels wider than the standing picture
};

constexpr Row standRows[] = {{0, slot::Stand + 1}, {idleSettledFrom, slot::Stand}};
constexpr Row hideRows[] = {{0, slot::Hide + 1}, {idleSettledFrom, slot::Hide}};
// Rise settles into Stand at frame 6, so each picture gets three frames. Duck plays the same two
// in the opposite order.
constexpr Row riseRows[] = {{0, slot::Crouch}, {3, slot::Crouch + 1}};
constexpr Row duckRows[] = {{0, slot::Crouch + 1}, {3, slot::Crouch}};
// Step finishes at frame 30, which gives each of the six pictures five frames. Changing that
// length in actionInfo means respacing these rows.
constexpr Row stepRows[] = {{0, slot::Step},      {5, slot::Step + 1},  {10, slot::Step + 2},
                            {15, slot::Step + 3}, {20, slot::Step + 4}, {25, slot::Step + 5}};
// The first Shot picture starts at 6, the frame on which the bullet is fired. A restarted Shot
// goes back to frame 0 and so to the standing picture.
constexpr Row shotRows[] = {
    {0, slot::Stand}, {6, slot::Shot}, {12, slot::Shot + 1}, {18, slot::Shot + 2}, {24, slot::Shot + 3}};
constexpr Row fakeRows[] = {
    {0, slot::Feint}, {4, slot::Feint + 1}, {9, slot::Feint + 2}, {14, slot::Feint + 3}, {19, slot::Feint + 2}};
// The picture change at 12 coincides with this action's fire frame. A Step converted before frame
// 5 keeps its frame count and so still enters on the first row.
constexpr Row stepShotRows[] = {{0, slot::StepShot},      {6, slot::StepShot + 1},  {12, slot::StepShot + 2},
                                {18, slot::StepShot + 3}, {24, slot::StepShot + 4}, {31, slot::StepShot + 5},
                                {37, slot::StepShot + 6}};
constexpr Row rollingRows[] = {{0, slot::Rolling},      {6, slot::Rolling + 1},  {13, slot::Rolling + 2},
                               {19, slot::Rolling + 3}, {26, slot::Rolling + 4}, {32, slot::Rolling + 5},
                               {39, slot::Rolling + 6}, {45, slot::Rolling + 7}};
// The row at 17 matches the fire frame in actionInfo.
constexpr Row defensiveShotRows[] = {{0, slot::DefensiveShot},
                                     {5, slot::DefensiveShot + 1},
                                     {11, slot::DefensiveShot + 2},
                                     {17, slot::DefensiveShot + 3},
                                     {22, slot::DefensiveShot + 4}};
// Reload5 (the magazine going in) sits in the middle and is held longest.
constexpr Row reloadRows[] = {{0, slot::Reload},      {8, slot::Reload + 1},  {16, slot::Reload + 2},
                              {25, slot::Reload + 3}, {33, slot::Reload + 5}, {50, slot::Reload + 3},
                              {67, slot::Reload + 4}, {75, slot::Reload}};
// Nothing in the fighter's update ends a fall, so the frame keeps counting past the last row and
// the final picture stays up.
constexpr Row standDownRows[] = {{0, slot::StandDown},      {6, slot::StandDown + 1},  {12, slot::StandDown + 2},
                                 {18, slot::StandDown + 3}, {24, slot::StandDown + 4}, {30, slot::StandDown + 5},
                                 {36, slot::StandDown + 6}};
constexpr Row crouchDownRows[] = {{0, slot::CrouchDown},
                                  {6, slot::CrouchDown + 1},
                                  {12, slot::CrouchDown + 2},
                                  {18, slot::CrouchDown + 3},
                                  {24, slot::CrouchDown + 4}};
constexpr Row stepDownRows[] = {{0, slot::StepDown},      {6, slot::StepDown + 1},  {12, slot::StepDown + 2},
                                {18, slot::StepDown + 3}, {24, slot::StepDown + 4}, {30, slot::StepDown + 5},
                                {36, slot::StepDown + 6}, {42, slot::StepDown + 7}};

// Indexed by action number.
constexpr std::array<Animation, actionCount> animations = {{
    {standRows, idleCycle},
    {hideRows, idleCycle},
    {riseRows},
    {duckRows},
    {stepRows, 0, true},
    {},  // action 5: never entered, never drawn
    {shotRows},
    {fakeRows},
    {stepShotRows, 0, true},
    {rollingRows, 0, true},
    {defensiveShotRows},
    {reloadRows},
    {standDownRows},
    {crouchDownRows},
    {stepDownRows, 0, true},
}};

// Takes a raw number because Fighter stores its action as int32_t; anything outside the table
// gives null.
const Animation* animationOf(int32_t action) {
    return action >= 0 && action < actionCount ? &animations[static_cast<size_t>(action)] : nullptr;
}

}  // namespace

// Picks the last row whose `from` is not beyond the frame. Reload at frame 55, for example, passes
// the row at 50, stops at 67 and shows slot::Reload + 3.
int spriteSlot(int32_t action, int32_t frame) {
    const Animation* animation = animationOf(action);
    // The empty check must come before front() below, which is undefined on an empty span; action
    // 5 ends here.
    if (animation == nullptr || animation->rows.empty()) return -1;
    int32_t f = std::max(frame, 0);
    // Only the idle poses wrap: Stand at frame 47 becomes 17, past idleSettledFrom, so the settled
    // picture shows. Other actions hold their last row.
    if (animation->cycle > 0) f %= animation->cycle;
    int chosen = animation->rows.front().slot;
    for (const Row& row : animation->rows) {
        if (row.from > f) break;
        chosen = row.slot;
    }
    return chosen;
}

// An action number outside the table counts as not wide.
bool wideSprite(int32_t action) {
    const Animation* animation = animationOf(action);
    return animation != nullptr && animation->wide;
}
