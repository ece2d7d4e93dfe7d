// Timed actions: early conversions, the queue window, the end frame and its
// follow-ups, and the Shot restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fighter/player.h"
#include "tests/fighter_fixture.h"

using fixture::Expect;
using fixture::expectStates;
using fixture::forever;
using fixture::hold;
using fixture::Hold;
using fixture::Lane;
using fixture::press;
using fixture::red;

namespace {

using namespace fixture::controls;

// Keys that start `action` for red on step 0, so that its frame equals the
// step number until it ends. The back key of the cover moves is let go after
// their early window.
std::vector<Hold> starter(Action action) {
    // Forward and back are held from step -1 where a move needs them, so on step 0 they count as
    // held and not as pressed. An action without a case yields no keys, and the fighter just
    // stands.
    switch (action) {
    case Step: return {press(red, F, 0)};
    case Shot: return {press(red, X, 0)};
    case Feint: return {press(red, S, 0)};
    case StepShot: return {hold(red, F, -1, 1), press(red, X, 0)};
    case Rolling: return {hold(red, F, -1, 1), press(red, S, 0)};
    // If back came up on frame 1, DefensiveShot would turn into Shot and Reload into Feint;
    // holding it through step 2 keeps the action asked for.
    case DefensiveShot: return {hold(red, B, -1, 3), press(red, X, 0)};
    case Reload: return {hold(red, B, -1, 3), press(red, S, 0)};
    default: return {};
    }
}

// The first list is taken by value, so the caller's keys are not changed. The same key may appear
// in both lists as separate spans, such as back held up to step 3 and again from step 10.
std::vector<Hold> with(std::vector<Hold> holds, const std::vector<Hold>& more) {
    holds.insert(holds.end(), more.begin(), more.end());
    return holds;
}

// The end is the step on which the follow-up shows its frame 0, so the action's own last frame is
// end - 1. The queue window opens 10 steps earlier and includes the end frame, which makes eleven
// updates.
struct Timed {
    Action action;
    int queueFrom;
    int end;
    Action followUp;      // with the back key up at the end
    Action backFollowUp;  // with the back key held at the end
};
// Shot and StepShot finish upright, so they lead to Stand or to a full Duck; the others finish low
// and go to Rise or straight to Hide.
const Timed timedActions[] = {
    {Step, 20, 30, Rise, Hide},      {Shot, 20, 30, Stand, Duck},   {Feint, 14, 24, Rise, Hide},
    {StepShot, 34, 44, Stand, Duck}, {Rolling, 42, 52, Rise, Hide}, {DefensiveShot, 18, 28, Rise, Hide},
    {Reload, 74, 84, Rise, Hide},
};

// This holds only for what the callers expect on a frame 0: the follow-ups and the queued Feint
// and Step. Shot, StepShot, DefensiveShot and Rolling get 0 here while the tables below expect 1
// for them, so they must not be passed in.
int32_t exposureOf(Action a) { return a == Stand || a == Rise || a == Step ? 1 : 0; }

}  // namespace

TEST(FighterTimed, EndFrameFollowUpWithoutAndWithTheBackKey) {
    for (const Timed& t : timedActions) {
        SCOPED_TRACE(actionName(t.action));
        {
            Lane lane;
            // Reload needs room in the gun: with the full 5 it turns into a Feint and ends on step
            // 24 instead of 84.
            lane.fighter(red).ammo = 3;
            lane.keys(starter(t.action));
            lane.runThrough(t.end + 6);
            // On the last frame exposed is read back from the lane, so that value is not tested.
            // Six updates after the end a Rise has just become Stand at frame 0, while an action
            // that ended in Stand has counted to 6.
            expectStates(lane, red,
                         {{t.end - 1, t.action, t.end - 1, lane.at(red, t.end - 1).exposed},
                          {t.end, t.followUp, 0, exposureOf(t.followUp)},
                          {t.end + 6, Stand, t.followUp == Rise ? 0 : 6, 1}});
            EXPECT_EQ(lane.at(red, t.end).queued, -1);
        }
        {
            Lane lane;
            lane.fighter(red).ammo = 3;
            // Step 10 comes after every early window and before every queue window, and back alone
            // queues no move, so the key affects only the follow-up.
            lane.keys(with(starter(t.action), {hold(red, B, 10)}));
            lane.runThrough(t.end + 6);
            expectStates(lane, red,
                         {{t.end - 1, t.action, t.end - 1, lane.at(red, t.end - 1).exposed},
                          {t.end, t.backFollowUp, 0, 0},
                          {t.end + 6, Hide, t.backFollowUp == Duck ? 0 : 6, 0}});
        }
    }
}

TEST(FighterTimed, QueueWindowIsTheLastElevenUpdatesAndTheLastPressWins) {
    for (const Timed& t : timedActions) {
        SCOPED_TRACE(actionName(t.action));
        struct Case {
            const char* name;
            std::vector<Hold> presses;
            Action atEnd;
        };
        // The presses are special and forward, never shoot, because a shoot press this late in a
        // Shot restarts it instead of queueing. For a Step, special is lost on step 19, kept on 20
        // and still accepted on 30, since the end frame takes a press before it ends the action.
        const Case cases[] = {
            {"press before the window is lost", {press(red, S, t.queueFrom - 1)}, t.followUp},
            {"press on the window's first frame", {press(red, S, t.queueFrom)}, Feint},
            {"press on the end frame itself", {press(red, S, t.end)}, Feint},
            {"a later press replaces an earlier one", {press(red, S, t.queueFrom), press(red, F, t.end - 1)}, Step},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Lane lane;
            lane.fighter(red).ammo = 3;
            lane.keys(with(starter(t.action), c.presses));
            lane.runThrough(t.end);
            EXPECT_EQ(lane.at(red, t.end - 1).action, t.action);
            expectStates(lane, red, {{t.end, c.atEnd, 0, exposureOf(c.atEnd)}});
            EXPECT_EQ(lane.at(red, t.end).queued, -1);
        }
        Lane lane;
        lane.fighter(red).ammo = 3;
        // For a Step the presses fall on 21 and 23, so the queue is empty on 20, holds Feint on 21
        // and 22, and Step on 23.
        lane.keys(with(starter(t.action), {press(red, S, t.queueFrom + 1), press(red, F, t.queueFrom + 3)}));
        lane.runThrough(t.queueFrom + 3);
        EXPECT_EQ(lane.at(red, t.queueFrom).queued, -1);
        EXPECT_EQ(lane.at(red, t.queueFrom + 1).queued, Feint);
        EXPECT_EQ(lane.at(red, t.queueFrom + 2).queued, Feint) << "no press keeps what was queued";
        EXPECT_EQ(lane.at(red, t.queueFrom + 3).queued, Step);
        EXPECT_EQ(lane.at(red, t.queueFrom + 3).action, t.action) << "queueing changes nothing else";
    }
}

TEST(FighterTimed, QueuedMoveStartsRightAfterTheStepsMoveAndKeysAreNotReread) {
    Lane lane;
    // Shoot pressed at frame 25 with the back key held: DefensiveShot is queued.
    // By the end frame the back key is up again, and the queued move still starts.
    lane.keys({press(red, F, 0), hold(red, B, 24, 27), press(red, X, 25)});
    // The keys are turned into a move when shoot is pressed, on step 25, and that move is what the
    // queue stores, so letting go of back on step 27 does not change it.
    lane.runThrough(30);
    EXPECT_EQ(lane.at(red, 25).queued, DefensiveShot);
    EXPECT_EQ(lane.at(red, 29).pos, 0);
    expectStates(lane, red, {{30, DefensiveShot, 0, 1}});
    // The cell changes on the Step's end frame, in the same update that starts the queued move, so
    // DefensiveShot begins in cell 1.
    EXPECT_EQ(lane.at(red, 30).pos, 1);
    // Its own early window still reads the keys: with the back key up it becomes a Shot.
    lane.runThrough(31);
    expectStates(lane, red, {{31, Shot, 1, 1}});
}

TEST(FighterTimed, EarlyConversionsInsideAndJustAfterTheirWindows) {
    struct Case {
        const char* name;
        Action action;
        std::vector<Hold> keys;  // besides the starter's
        int32_t ammo;
        int step;
        Action becomes;
        int32_t exposed;
    };
    // A Step can be converted on frames 1 to 4, a Shot or Feint only on frame 1. Where two keys
    // arrive together, special beats shoot and forward beats back.
    const Case cases[] = {
        {"Step, shoot on frame 1", Step, {press(red, X, 1)}, 5, 1, StepShot, 1},
        {"Step, shoot on frame 4", Step, {press(red, X, 4)}, 5, 4, StepShot, 1},
        {"Step, shoot on frame 5: too late", Step, {press(red, X, 5)}, 5, 5, Step, 1},
        {"Step, special on frame 4", Step, {press(red, S, 4)}, 5, 4, Rolling, 1},
        {"Step, special on frame 5: too late", Step, {press(red, S, 5)}, 5, 5, Step, 1},
        {"Step, special and shoot together: Rolling", Step, {press(red, X, 3), press(red, S, 3)}, 5, 3, Rolling, 1},
        {"Shot, back on frame 1", Shot, {press(red, B, 1)}, 5, 1, DefensiveShot, 1},
        {"Shot, back on frame 2: too late", Shot, {press(red, B, 2)}, 5, 2, Shot, 1},
        {"Shot, forward on frame 1", Shot, {press(red, F, 1)}, 5, 1, StepShot, 1},
        {"Shot, forward on frame 2: too late", Shot, {press(red, F, 2)}, 5, 2, Shot, 1},
        {"Shot, forward and back together: StepShot", Shot, {press(red, F, 1), press(red, B, 1)}, 5, 1, StepShot, 1},
        {"Fake, back on frame 1", Feint, {press(red, B, 1)}, 3, 1, Reload, 0},
        {"Fake, back on frame 2: too late", Feint, {press(red, B, 2)}, 3, 2, Feint, 0},
        {"Fake, forward on frame 1", Feint, {press(red, F, 1)}, 5, 1, Rolling, 1},
        {"Fake, forward on frame 2: too late", Feint, {press(red, F, 2)}, 5, 2, Feint, 0},
        {"Fake, forward and back together: Rolling", Feint, {press(red, F, 1), press(red, B, 1)}, 3, 1, Rolling, 1},
        {"DefensiveShot, back held on", DefensiveShot, {hold(red, B, 0)}, 5, 1, DefensiveShot, 1},
        {"Reload, full gun", Reload, {hold(red, B, 0)}, 5, 1, Feint, 0},
        {"Reload, back held on", Reload, {hold(red, B, 0)}, 3, 1, Reload, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.fighter(red).ammo = c.ammo;
        lane.keys(with(starter(c.action), c.keys));
        lane.runThrough(c.step);
        expectStates(lane, red, {{c.step - 1, c.action, c.step - 1, lane.at(red, c.step - 1).exposed}});
        // The frame must equal the step, so a conversion swaps the action without restarting its
        // count. The key that converted it must not end up in the queue as well.
        expectStates(lane, red, {{c.step, c.becomes, c.step, c.exposed}});
        EXPECT_EQ(lane.at(red, c.step).queued, -1);
    }
}

TEST(FighterTimed, ConversionsOnTheBackKeyLetGo) {
    // The cover moves keep their action only while the back key stays down
    // past frame 1.
    struct Case {
        const char* name;
        Control pressed;
        int backUpFrom;
        int32_t ammo;
        Action atFrame1;
        Action atFrame2;
    };
    const Case cases[] = {
        {"DefensiveShot, back up on frame 1", X, 1, 5, Shot, Shot},
        {"DefensiveShot, back up on frame 2", X, 2, 5, DefensiveShot, DefensiveShot},
        {"Reload, back up on frame 1", S, 1, 3, Feint, Feint},
        {"Reload, back up on frame 2", S, 2, 3, Reload, Reload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.fighter(red).ammo = c.ammo;
        // With 1, back is already up on frame 1 and the action converts; with 2, frame 1 still
        // sees it down and the later release changes nothing.
        lane.keys({hold(red, B, -1, c.backUpFrom), press(red, c.pressed, 0)});
        lane.runThrough(2);
        EXPECT_EQ(lane.actionAt(red, 1), actionName(c.atFrame1));
        EXPECT_EQ(lane.actionAt(red, 2), actionName(c.atFrame2));
        EXPECT_EQ(lane.at(red, 2).frame, 2) << "a conversion keeps the count";
        EXPECT_EQ(lane.at(red, 1).exposed, c.atFrame1 == Feint || c.atFrame1 == Reload ? 0 : 1);
    }
}

// The new action has its own length but counts from the first press: a Shot turned into StepShot
// on step 1 ends on step 44, not 45.
TEST(FighterTimed, ConvertedActionsEndOnTheCountOfTheFirst) {
    struct Case {
        const char* name;
        std::vector<Hold> keys;
        int32_t ammo;
        Action converted;
        int end;
        Action followUp;
    };
    const Case cases[] = {
        // The Reload turns into a Feint at once, and that Feint ends 24 updates after the press.
        {"Reload with a full gun", {hold(red, B, -1, 3), press(red, S, 0)}, 5, Feint, 24, Rise},
        {"Shot into DefensiveShot", {press(red, X, 0), press(red, B, 1), hold(red, B, 2)}, 5, DefensiveShot, 28, Hide},
        {"Shot into StepShot", {press(red, X, 0), press(red, F, 1)}, 5, StepShot, 44, Stand},
        {"Step into Rolling", {press(red, F, 0), press(red, S, 4)}, 5, Rolling, 52, Rise},
        {"Fake into Reload", {press(red, S, 0), press(red, B, 1)}, 3, Reload, 84, Rise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.fighter(red).ammo = c.ammo;
        lane.keys(c.keys);
        lane.runThrough(c.end);
        EXPECT_EQ(lane.actionAt(red, c.end - 1), actionName(c.converted));
        EXPECT_EQ(lane.at(red, c.end - 1).frame, c.end - 1);
        EXPECT_EQ(lane.actionAt(red, c.end), actionName(c.followUp));
        EXPECT_EQ(lane.at(red, c.end).frame, 0);
    }
}

// A Shot fires on frame 6, and a new shoot press counts from that frame on. Pressing on step 6
// lets that bullet go first and then sets the frame to 0, so the next one leaves on step 12 and
// the Shot ends on step 36.
TEST(FighterTimed, ShotRestartsOnAFreshPressFromItsFireFrame) {
    struct Case {
        const char* name;
        std::vector<Hold> keys;
        std::vector<Expect> expect;
        std::vector<int> fireSteps;
    };
    // In the last case forward goes down on step 29 and queues a Step, but the shoot press on 30
    // wins. Forward is still held on frame 1 of the new Shot without making it a StepShot, as that
    // takes a new press.
    const Case cases[] = {
        {"press on frame 5 does nothing",
         {press(red, X, 0), press(red, X, 5)},
         {{5, Shot, 5, 1}, {30, Stand, 0, 1}},
         {6}},
        {"press on frame 6 fires, then restarts",
         {press(red, X, 0), press(red, X, 6)},
         {{6, Shot, 0, 1}, {12, Shot, 6, 1}, {35, Shot, 29, 1}, {36, Stand, 0, 1}},
         {6, 12}},
        {"holding the key does not repeat",
         {press(red, X, 0), hold(red, X, 6, 40)},
         {{6, Shot, 0, 1}, {36, Stand, 0, 1}},
         {6, 12}},
        {"restart inside the queue window clears the queue",
         {press(red, X, 0), press(red, S, 20), press(red, X, 22)},
         {{20, Shot, 20, 1}, {22, Shot, 0, 1}, {30, Shot, 8, 1}},
         {6, 28}},
        {"restart on the end frame neither queues nor ends",
         {press(red, X, 0), hold(red, F, 29), press(red, X, 30)},
         {{30, Shot, 0, 1}, {31, Shot, 1, 1}},
         {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lane lane;
        lane.keys(c.keys);
        // Shots due after the last expected step are not seen: the last case stops on step 31, so
        // its restarted Shot, due to fire on 36, adds nothing to the list.
        lane.runThrough(fixture::lastStep(c.expect));
        expectStates(lane, red, c.expect);
        std::vector<int> fires;
        // Searching backwards from position 0 can match only at the start of the text, so this
        // keeps red's fire events and their steps.
        for (const fixture::Event& e : lane.events())
            if (e.text.rfind("fire red", 0) == 0) fires.push_back(e.step);
        EXPECT_EQ(fires, c.fireSteps);
    }
    // The table sees only the restart, so this lane looks at the queue itself: Feint is there on
    // step 21 and gone on 22.
    Lane lane;
    lane.keys({press(red, X, 0), press(red, S, 20), press(red, X, 22)});
    lane.runThrough(22);
    EXPECT_EQ(lane.at(red, 21).queued, Feint);
    EXPECT_EQ(lane.at(red, 22).queued, -1);
}
