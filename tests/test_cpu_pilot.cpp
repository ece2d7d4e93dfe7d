// The computer opponent's fairness: it answers what it sees no sooner than a
// quick person could, it presses its own four keys and nothing else, and the
// same seed and the same human keys give the same match.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cpu/pilot.h"
#include "cpu/view.h"
#include "frame/controls.h"
#include "game/advance.h"
#include "seat/computer_seat.h"
#include "shell/options.h"
#include "tests/duel.h"

namespace {

// The other side's hands in these tests: controls for a frame of the fight,
// counted from the fight's first frame.
using Script = std::function<Controls(int fightFrame, const Fighter& self)>;

struct Played {
    std::vector<View> views;         // views[f]: the picture the pilot is shown before frame f
    std::vector<Controls> controls;  // controls[f]: what it pressed on frame f
};

// The computer on blue at `level` against `red` for `frames` frames from the
// title; red starts the match on frame 0.
Played play(int level, uint32_t seed, const Script& red, int frames) {
    GameState game = newGame(seed, 0);
    cpu::ComputerPilot pilot(1, level, seed);
    Effects effects;
    Played run;
    int fightFrame = -1;
    for (int f = 0; f < frames; ++f) {
        const View view = seeGame(game);
        const Controls mine = pilot.next(view);
        run.views.push_back(view);
        run.controls.push_back(mine);
        KeySnapshot keys{};
        placeControls(keys, Side::Blue, mine);
        if (game.scene == Scene::Title) keys[scan::W] = 1;
        if (game.scene == Scene::Battle && game.referee.phase == Fight) ++fightFrame;
        if (fightFrame >= 0 && game.referee.phase == Fight) {
            placeControls(keys, Side::Red, red(fightFrame, game.players[0]));
        }
        advance(game, keys, effects);
    }
    return run;
}

int firstDifference(const Played& a, const Played& b, bool views) {
    const size_t n = std::min(a.views.size(), b.views.size());
    for (size_t f = 0; f < n; ++f) {
        if (views ? !(a.views[f] == b.views[f]) : !(a.controls[f] == b.controls[f])) return static_cast<int>(f);
    }
    return -1;
}

Controls press(Control c) {
    Controls k;
    k.hold(c);
    return k;
}

// The floors a quick person does not beat, at 17 ms a frame: about 300, 200
// and 150 ms.
struct Quickest {
    int level;
    int frames;
};
constexpr Quickest quickest[] = {{1, 18}, {2, 12}, {3, 9}};

// Red does the same thing in two runs but for one surprise on one frame: a
// shot from standing (it stands up a moment before, in both runs), or a low
// shot out of cover. Whatever the computer does differently because of it
// comes at least its reaction time after the first picture that shows any
// difference.
TEST(ComputerFairness, AnswersASurpriseNoSoonerThanAQuickPerson) {
    struct Surprise {
        const char* what;
        int at;
        Script plain;
        Script with;
    };
    std::vector<Surprise> surprises;
    for (int at : {20, 45, 80, 130, 200, 290}) {
        auto standsUp = [at](int f, const Fighter&) {
            return f >= at - 8 && f < at + 20 ? Controls{} : press(Control::Back);
        };
        surprises.push_back({"a shot from standing", at, standsUp, [at, standsUp](int f, const Fighter& p) {
                                 Controls c = standsUp(f, p);
                                 c.hold(Control::Shoot, f == at);
                                 return c;
                             }});
        surprises.push_back({"a low shot from cover", at, [](int, const Fighter&) { return press(Control::Back); },
                             [at](int f, const Fighter&) {
                                 Controls c = press(Control::Back);
                                 c.hold(Control::Shoot, f == at);
                                 return c;
                             }});
    }
    for (const Quickest& q : quickest) {
        int surprised = 0, answered = 0, soonest = 1 << 20;
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            for (const Surprise& s : surprises) {
                const Played plain = play(q.level, seed, s.plain, 700);
                const Played with = play(q.level, seed, s.with, 700);
                const int seen = firstDifference(plain, with, true);
                if (seen < 0) continue;  // the round was over before the surprise
                ++surprised;
                const int answer = firstDifference(plain, with, false);
                if (answer < 0) continue;
                // views[seen] shows the frame seen - 1; controls[answer] are
                // pressed on frame `answer`.
                const int reaction = answer - (seen - 1);
                EXPECT_GE(reaction, q.frames)
                    << "level " << q.level << ", " << s.what << " on fight frame " << s.at << ", seed " << seed;
                ++answered;
                soonest = std::min(soonest, reaction);
            }
        }
        // The surprises happen, it answers a good share of them (the easy level
        // lets many pass), and not only long after.
        EXPECT_GE(surprised, 24) << "level " << q.level;
        EXPECT_GE(answered, surprised / 3) << "level " << q.level;
        EXPECT_LE(soonest, q.frames + 20) << "level " << q.level;
    }
}

TEST(ComputerFairness, SameSeedAndSameKeysGiveTheSameMatch) {
    auto masher = [](uint32_t seed) {
        return [rng = std::make_shared<std::mt19937>(seed)](int, const Fighter&) {
            Controls c;
            c.bits = static_cast<uint8_t>((*rng)() % 16 == 0 ? (*rng)() % 16 : 0);
            return c;
        };
    };
    for (int level = cpu::minLevel; level <= cpu::maxLevel; ++level) {
        const Played a = play(level, 7, masher(3), 3000);
        const Played b = play(level, 7, masher(3), 3000);
        EXPECT_EQ(firstDifference(a, b, false), -1) << "level " << level;
        EXPECT_EQ(firstDifference(a, b, true), -1) << "level " << level;
        const Played other = play(level, 8, masher(3), 3000);
        EXPECT_NE(firstDifference(a, other, false), -1) << "level " << level << ": the seed changes nothing";
    }
}

// Late in a round against an opponent who only hides, the clock decides:
// the computer gets nearer the flag than the other side before it runs out.
TEST(ComputerPlay, PlaysForTheClockWhenItIsShort) {
    for (int level = cpu::minLevel; level <= cpu::maxLevel; ++level) {
        GameState game = newGame(2, 0);
        cpu::ComputerPilot pilot(1, level, 2);
        Effects effects;
        bool clockSet = false;
        for (int f = 0; f < 2000 && !(clockSet && game.referee.phase != Fight); ++f) {
            KeySnapshot keys{};
            placeControls(keys, Side::Blue, pilot.next(seeGame(game)));
            if (game.scene == Scene::Title) keys[scan::W] = 1;
            keys[scan::A] = 1;  // red stays in cover
            advance(game, keys, effects);
            if (!clockSet && game.referee.phase == Fight) {
                game.referee.timeLeft = 240;
                clockSet = true;
            }
        }
        EXPECT_EQ(game.referee.phase, TimeUp) << "level " << level;
        EXPECT_EQ(game.referee.blueWins, 1) << "level " << level;
        EXPECT_EQ(game.referee.redWins, 0) << "level " << level;
    }
}

// Against someone who only hides and never shoots, the computer learns that
// the way is clear and walks to the flag: it wins every round by moving, not
// by the clock, and fires no shot into that cover.
TEST(ComputerPlay, WalksToTheFlagPastOneWhoOnlyHides) {
    for (int level : {2, 3}) {
        GameState game = newGame(6, 0);
        cpu::ComputerPilot pilot(1, level, 6);
        Effects effects;
        int flagWins = 0, otherResults = 0, shots = 0;
        bool started = false;
        for (uint32_t f = 0; f <= duel::longestMatch && !(started && game.scene == Scene::Title); ++f) {
            KeySnapshot keys{};
            placeControls(keys, Side::Blue, pilot.next(seeGame(game)));
            if (game.scene == Scene::Title) keys[scan::W] = 1;
            keys[scan::A] = 1;  // red holds cover throughout
            const int32_t phase = game.referee.phase;
            const int32_t ammo = game.players[1].ammo;
            advance(game, keys, effects);
            started = started || game.scene == Scene::Battle;
            if (game.players[1].ammo < ammo) ++shots;
            if (phase == Fight && game.referee.phase != Fight)
                ++(game.referee.phase == FlagKO ? flagWins : otherResults);
        }
        EXPECT_EQ(flagWins, winsForMatch) << "level " << level;
        EXPECT_EQ(otherResults, 0) << "level " << level;
        EXPECT_EQ(game.referee.blueWins, winsForMatch) << "level " << level;
        EXPECT_EQ(shots, 0) << "level " << level;
    }
}

// A person at the keyboard pressing every key at random, the computer's too;
// W now and then on the title, R now and then in a battle.
class Person {
public:
    explicit Person(uint32_t seed) : rng_(seed) {}
    KeySnapshot next(Scene scene) {
        static constexpr int keys[] = {scan::W,  scan::A,    scan::S,    scan::D,
                                       scan::Up, scan::Down, scan::Left, scan::Right};
        for (int k : keys) {
            if (rng_() % (down_[k] ? 4 : 25) == 0) down_[k] ^= 1;
        }
        KeySnapshot snapshot = down_;
        snapshot[scan::Up] = 0;  // W starts matches: Up is the computer's shoot key here
        if (scene == Scene::Title) {
            // The level stays put (held arrows would change it differently
            // in the two runs below, which differ in the arrows).
            snapshot[scan::Left] = snapshot[scan::Right] = 0;
        }
        snapshot[scan::R] = scene == Scene::Battle && rng_() % 2500 == 0 ? 1 : 0;
        snapshot[scan::Escape] = 0;
        snapshot[0x39] = rng_() % 7 == 0 ? 1 : 0;  // a key no one plays with
        return snapshot;
    }

private:
    std::mt19937 rng_;
    KeySnapshot down_{};
};

bool isComputersKey(int k) {
    for (int c = 0; c < controlCount; ++c) {
        if (keyMap[1][c] == k) return true;
    }
    return false;
}

// Blue is the computer's. In battle its four keys are the computer's alone
// (a person pressing them changes nothing), every other key is the
// person's, and on the title the computer presses nothing at all.
TEST(ComputerFairness, PressesItsOwnFourKeysOnly) {
    Options options;
    options.headless = true;
    options.cpuSide = 1;
    options.cpuLevel = 3;
    SettingsStore defaults;
    ComputerSeat withPresses(options.cpuSide, options.cpuLevel, 21, defaults),
        without(options.cpuSide, options.cpuLevel, 21, defaults);
    GameState a = newGame(21, 2), b = newGame(21, 2);
    Person person(5);
    Effects effects;
    int battleFrames = 0, computerPresses = 0, matches = 0;
    for (int f = 0; f < 40000; ++f) {
        const KeySnapshot human = person.next(a.scene);
        KeySnapshot keysA = human;
        KeySnapshot keysB = human;
        if (b.scene == Scene::Battle) {
            for (int c = 0; c < controlCount; ++c) keysB[keyMap[1][c]] = 0;
        }
        const Scene scene = a.scene;
        withPresses.play(a, keysA);
        without.play(b, keysB);
        for (int k = 0; k < 256; ++k) {
            if (scene == Scene::Title || !isComputersKey(k)) {
                ASSERT_EQ(keysA[k], human[k]) << "frame " << f << " key " << k;
            }
        }
        ASSERT_EQ(keysA, keysB) << "frame " << f << ": a person's press reached the computer's fighter";
        if (scene == Scene::Battle) {
            ++battleFrames;
            for (int c = 0; c < controlCount; ++c) computerPresses += keysA[keyMap[1][c]];
        }
        advance(a, keysA, effects);
        if (scene == Scene::Title && a.scene == Scene::Battle) ++matches;
        advance(b, keysB, effects);
    }
    EXPECT_GT(matches, 3);
    EXPECT_GT(battleFrames, 20000);
    EXPECT_GT(computerPresses, battleFrames / 4);
}

// On the title, Left or A lowers the level and Right or D raises it, within
// 1..3; the match takes the level chosen when it starts.
TEST(ComputerSeatTitle, LeftAndRightChooseTheLevel) {
    struct Case {
        std::vector<int> presses;
        int level;
    };
    const Case cases[] = {
        {{}, 2},
        {{scan::Right}, 3},
        {{scan::D, scan::D, scan::D}, 3},
        {{scan::Left}, 1},
        {{scan::A, scan::Left, scan::A}, 1},
        {{scan::Left, scan::Right, scan::D}, 3},
        {{scan::W, scan::S, scan::Up, scan::Down}, 2},
    };
    for (const Case& c : cases) {
        Options options;
        options.headless = true;
        options.cpuSide = 0;
        SettingsStore defaults;
        ComputerSeat seat(options.cpuSide, options.cpuLevel, 1, defaults);
        GameState title = newGame(1, 0);
        for (int key : c.presses) {
            KeySnapshot down{};
            down[key] = 1;
            seat.play(title, down);
            KeySnapshot up{};
            seat.play(title, up);
        }
        EXPECT_EQ(seat.level(), c.level) << c.presses.size() << " presses";
    }
    Options none;
    SettingsStore defaults;
    ComputerSeat empty(none.cpuSide, none.cpuLevel, 1, defaults);
    EXPECT_EQ(empty.level(), 0);
}

}  // namespace
