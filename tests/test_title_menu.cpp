// The title menu and what it rests on: bindings translated onto the default
// keys, the keys that move through the menu, keys held back from the game,
// and the pages driven as a person would, down to the settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/assets.h"
#include "menu/menu_keys.h"
#include "menu/player_input.h"
#include "menu/title_menu.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "screen/frame.h"
#include "screen/menu.h"
#include "seat/computer_seat.h"
#include "settings/key_bindings.h"
#include "tests/headless_platform.h"
#include "tests/replay_fixture.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::ScopedWorkDir;

namespace {

using scan::Backspace;
using scan::Enter;
using scan::LeftCtrl;
using scan::Space;
using scan::V;
constexpr int Q = 0x10;

// The codes index the snapshot directly. It starts zeroed, so whatever is not listed is up.
KeySnapshot keysDown(std::initializer_list<int> keys) {
    KeySnapshot s{};
    for (int k : keys) s[k] = 1;
    return s;
}

// Lists the codes in ascending order, whatever order they were pressed in, so an expectation with
// several keys has to be in that order too, by sorting it or by writing it that way.
std::vector<int> downIn(const KeySnapshot& s) {
    std::vector<int> down;
    for (int k = 0; k < 256; ++k) {
        if (s[k] != 0) down.push_back(k);
    }
    return down;
}

// Red shoots with Space and moves forward with W; blue's forward is D.
KeyBindings rebound() {
    KeyBindings b;
    // The slots follow the order forward, back, shoot, special. The defaults are D, A, W, S for
    // red and Left, Right, Up, Down for blue, so here W and D change their meaning and Left is
    // bound to nothing.
    b.keys[0] = {scan::W, scan::A, Space, scan::S};
    b.keys[1] = {scan::D, scan::Right, scan::Up, scan::Down};
    return b;
}

TEST(KeyBindings, TheKeyboardIsTranslatedOntoTheDefaultKeys) {
    struct Case {
        const char* what;
        KeyBindings bindings;
        std::vector<int> held;
        std::vector<int> seen;
    };
    // Translation has to read the held keys and write a separate result. With these bindings a
    // held W becomes D and a held D becomes Left, so a result that was read again would turn a
    // lone W into Left.
    const Case cases[] = {
        {"defaults change nothing",
         KeyBindings{},
         {scan::W, scan::Left, scan::R, Q},
         {scan::W, scan::R, Q, scan::Left}},
        {"a bound key is its control's default key", rebound(), {Space}, {scan::W}},
        {"W now drives red forward", rebound(), {scan::W}, {scan::D}},
        {"D now drives blue forward", rebound(), {scan::D}, {scan::Left}},
        {"both at once", rebound(), {scan::W, scan::D}, {scan::D, scan::Left}},
        {"a default key bound away does nothing", rebound(), {scan::Left}, {}},
        {"other keys pass as they are", rebound(), {Q, scan::Escape}, {scan::Escape, Q}},
    };
    for (const Case& c : cases) {
        KeySnapshot keyboard{};
        for (int k : c.held) keyboard[k] = 1;
        std::vector<int> seen = c.seen;
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(downIn(c.bindings.translate(keyboard)), seen) << c.what;
    }
}

TEST(KeyBindings, BindingRefusesTheMenusAndTheOtherSidesKeys) {
    struct Case {
        int side;
        Control control;
        int key;
        BindOutcome outcome;
        std::array<int, controlCount> red, blue;
    };
    const std::array<int, controlCount> red = keyMap[0], blue = keyMap[1];
    // Both key sets are spelled out, so a refusal that changed something is caught. A key the same
    // side already uses trades places: giving red's shoot D moves W to forward. A key of the other
    // side is refused instead of traded.
    const Case cases[] = {
        {0, Control::Shoot, Space, BindOutcome::Bound, {scan::D, scan::A, Space, scan::S}, blue},
        {0, Control::Shoot, scan::W, BindOutcome::Bound, red, blue},
        {0, Control::Shoot, scan::D, BindOutcome::Swapped, {scan::W, scan::A, scan::D, scan::S}, blue},
        {1, Control::Special, scan::Left, BindOutcome::Swapped, red, {scan::Down, scan::Right, scan::Up, scan::Left}},
        {0, Control::Shoot, scan::Up, BindOutcome::Taken, red, blue},
        {1, Control::Back, scan::A, BindOutcome::Taken, red, blue},
        {0, Control::Shoot, scan::Escape, BindOutcome::Reserved, red, blue},
        {0, Control::Shoot, Enter, BindOutcome::Reserved, red, blue},
        {1, Control::Shoot, scan::KeypadEnter, BindOutcome::Reserved, red, blue},
        {1, Control::Shoot, scan::R, BindOutcome::Reserved, red, blue},
    };
    for (const Case& c : cases) {
        KeyBindings b;
        // Side -1 is neither side, so the check for Taken passes only if bindKey has filled in the
        // owner.
        KeyBindings::Use other{-1, Control::Forward};
        EXPECT_EQ(bindKey(b, c.side, c.control, c.key, &other), c.outcome) << c.key;
        EXPECT_EQ(b.keys[0], c.red) << c.key;
        EXPECT_EQ(b.keys[1], c.blue) << c.key;
        std::string why;
        // Bound, swapped or refused, the bindings must still be valid as a whole.
        EXPECT_TRUE(b.valid(why)) << why;
        if (c.outcome == BindOutcome::Taken) {
            EXPECT_EQ(other.side, 1 - c.side);
        }
    }
}

TEST(MenuKeys, EitherSidesKeysTheArrowsAndPadsMove) {
    struct Case {
        KeyBindings bindings;
        std::vector<int> keys;
        uint32_t pad;
        MenuMove move;
    };
    // A move comes from what a key means after translation, so rebinding shifts it: with the
    // rebound keys Space is red's shoot, translates to W and moves up, while W translates to D and
    // moves right.
    const Case cases[] = {
        {KeyBindings{}, {scan::W}, 0, MenuMove::Up},
        {KeyBindings{}, {scan::Up}, 0, MenuMove::Up},
        {KeyBindings{}, {scan::S}, 0, MenuMove::Down},
        {KeyBindings{}, {scan::A}, 0, MenuMove::Left},
        {KeyBindings{}, {scan::D}, 0, MenuMove::Right},
        {KeyBindings{}, {scan::Left}, 0, MenuMove::Left},
        {KeyBindings{}, {Enter}, 0, MenuMove::Choose},
        {KeyBindings{}, {scan::KeypadEnter}, 0, MenuMove::Choose},
        {KeyBindings{}, {scan::Escape}, 0, MenuMove::Back},
        {rebound(), {Space}, 0, MenuMove::Up},
        {rebound(), {scan::W}, 0, MenuMove::Right},
        {rebound(), {scan::D}, 0, MenuMove::Left},
        {KeyBindings{}, {}, platform::padDown, MenuMove::Down},
        {KeyBindings{}, {}, platform::padSouth, MenuMove::Choose},
        {KeyBindings{}, {}, platform::padStart, MenuMove::Choose},
        {KeyBindings{}, {}, platform::padEast, MenuMove::Back},
        {KeyBindings{}, {}, platform::padBack, MenuMove::Back},
    };
    for (const Case& c : cases) {
        // A fresh reader for each case makes its first read a new press. All moves are compared,
        // so a key that sets off a second move as well fails the case.
        MenuKeys keys;
        PlayerInput in;
        for (int k : c.keys) in.keyboard[k] = 1;
        in.padButtons = c.pad;
        const MenuMoves moves = keys.read(in, c.bindings);
        for (int m = 0; m < menuMoveCount; ++m) {
            EXPECT_EQ(moves.pressed[m], m == static_cast<int>(c.move)) << "key " << (c.keys.empty() ? -1 : c.keys[0]);
        }
    }
    // Held: up again after a moment, then quickly; Enter only once.
    MenuKeys keys;
    PlayerInput held;
    held.keyboard[scan::Up] = 1;
    held.keyboard[Enter] = 1;
    std::vector<int> ups, chooses;
    // The press itself counts at tick 0, the first repeat comes at firstRepeat and the next ones
    // repeatEvery apart. The loop ends just before firstRepeat + 3 * repeatEvery, where a fifth up
    // would fall.
    for (int tick = 0; tick < Repeater::firstRepeat + 3 * Repeater::repeatEvery; ++tick) {
        const MenuMoves moves = keys.read(held, KeyBindings{});
        if (moves[MenuMove::Up]) ups.push_back(tick);
        if (moves[MenuMove::Choose]) chooses.push_back(tick);
    }
    EXPECT_EQ(ups, (std::vector<int>{0, Repeater::firstRepeat, Repeater::firstRepeat + Repeater::repeatEvery,
                                     Repeater::firstRepeat + 2 * Repeater::repeatEvery}));
    EXPECT_EQ(chooses, std::vector<int>{0});
}

// Whatever is held while the menu is open stays away from the game until it
// is let go, and only that.
TEST(HeldBack, KeysPressedForTheMenuNeverReachTheGame) {
    HeldBack gate;
    // The gate lives on across the calls, while the input is built anew and filtered in place, so
    // each call names the complete set of keys held in that tick.
    auto tick = [&gate](bool open, std::initializer_list<int> keys) {
        PlayerInput in;
        in.keyboard = keysDown(keys);
        gate.apply(open, in);
        return downIn(in.keyboard);
    };
    EXPECT_EQ(tick(false, {scan::W}), std::vector<int>{scan::W});
    EXPECT_EQ(tick(true, {scan::W, scan::Escape}), std::vector<int>{});
    EXPECT_EQ(tick(false, {scan::Escape, scan::W}), std::vector<int>{}) << "still held from the menu";
    EXPECT_EQ(tick(false, {scan::Escape, scan::W, scan::Up}), std::vector<int>{scan::Up});
    // Escape and W are up in this tick, and that is what frees them: W passes in the next one.
    // Without a tick of release it would still count as held from the menu.
    EXPECT_EQ(tick(false, {scan::Up}), std::vector<int>{scan::Up});
    EXPECT_EQ(tick(false, {scan::W, scan::Up}), (std::vector<int>{scan::W, scan::Up})) << "pressed anew";
}

// A person at the menu: each press is a tick with the key down and one with
// it up. The settings live in a file of a temporary folder.
class Menu : public HeadlessPlatformTest {
protected:
    // The store comes first because the seat and the menu are built on it, and the menu takes the
    // seat as well. The folder is new and holds no settings file, so a test starts from the
    // default values.
    void SetUp() override {
        HeadlessPlatformTest::SetUp();
        store = std::make_unique<SettingsStore>((dir.path() / "settings").string());
        seat = std::make_unique<ComputerSeat>(std::nullopt, std::nullopt, 1, *store);
        menu = std::make_unique<TitleMenu>(*store, *seat);
        // The lambda reads clip when it is called, so a test may set the text long after this.
        menu->clipboard = [this] { return clip; };
        // One tick with nothing down, so the first press of a test comes after released keys.
        menu->step(PlayerInput{});
    }

    MenuRequest step(const PlayerInput& in) {
        last = menu->step(in);
        return last;
    }
    // The answer is taken from the tick with the key down. The tick after it lets go, so pressing
    // the same key again is a new press; without it a second Enter would count as held and do
    // nothing.
    MenuRequest press(int key) {
        PlayerInput in;
        in.keyboard[key] = 1;
        const MenuRequest r = step(in);
        step(PlayerInput{});
        return r;
    }
    MenuRequest pressPad(uint32_t button) {
        PlayerInput in;
        in.padButtons = button;
        const MenuRequest r = step(in);
        step(PlayerInput{});
        return r;
    }
    void presses(std::initializer_list<int> keys) {
        for (int k : keys) press(k);
    }
    // The whole text arrives in one tick with no key down, so what the menu does with it comes
    // from the text alone.
    void type(const std::string& text) {
        PlayerInput in;
        in.typed = text;
        step(in);
    }
    // Opens the menu and goes to row `row` of the first page.
    void openAt(int row) {
        // Needs the menu closed: on an open page this Enter would choose a row instead, and the
        // downs would count from the wrong place.
        press(Enter);
        for (int i = 0; i < row; ++i) press(scan::Down);
    }
    std::string fileText() const { return readFile(dir.path() / "settings"); }
    // What Enter on a join or watch page gave: the request for `address`,
    // or, when `message` is not empty, that message and no request (the
    // menu then left). Closed either way.
    void expectAnswer(const MenuRequest& r, MenuRequest::Kind kind, const std::string& address,
                      const std::string& message, const std::string& what) {
        if (message.empty()) {
            EXPECT_EQ(r.kind, kind) << what;
            EXPECT_EQ(r.address, address) << what;
        } else {
            EXPECT_EQ(r.kind, MenuRequest::Kind::None) << what;
            EXPECT_EQ(menu->view().message, message) << what;
            // The first Escape leaves the refused page for the first page and the second closes
            // the menu, which the next openAt relies on.
            press(scan::Escape);
            press(scan::Escape);
        }
        EXPECT_FALSE(menu->isOpen()) << what;
    }

    // Members are destroyed in reverse order, so the menu goes before the seat and the store it
    // was given, and the folder with the settings file goes after them.
    ScopedWorkDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<ComputerSeat> seat;
    std::unique_ptr<TitleMenu> menu;
    std::string clip;
    MenuRequest last;
};

// Positions from the top, used as the number of downs that reach a row and, on the settings page,
// also as indexes into the view's lines. When a row is added or moved in the menu, these have to
// follow.
constexpr int playRow = 0, computerRow = 1, hostRow = 2, joinRow = 3, watchRow = 4, replaysRow = 5, settingsRow = 6,
              quitRow = 7;
constexpr int keysRow = 0, keyTestRow = 1, musicRow = 2, effectsRow = 3, screenRow = 4, delayRow = 5, lobbyRow = 6;

TEST_F(Menu, OpensOnEnterOrAPadsStartOnly) {
    for (int key : {scan::W, scan::Up, Space, scan::R}) {
        press(key);
        EXPECT_FALSE(menu->isOpen()) << key;
    }
    pressPad(platform::padSouth);
    EXPECT_FALSE(menu->isOpen()) << "the south button starts a match instead";
    press(Enter);
    EXPECT_TRUE(menu->isOpen());
    EXPECT_EQ(menu->view().title, "HOLLOWDRAWN");
    press(scan::Escape);
    EXPECT_FALSE(menu->isOpen());
    pressPad(platform::padStart);
    EXPECT_TRUE(menu->isOpen());
    // The east button has to close the menu first: on the open first page Enter chooses the top
    // row, which closes the menu and would fail the check below.
    pressPad(platform::padEast);
    press(scan::KeypadEnter);
    EXPECT_TRUE(menu->isOpen());
}

TEST_F(Menu, TheFirstPageAsksForEachWayOfPlaying) {
    struct Case {
        int row;
        MenuRequest::Kind kind;
    };
    // These three rows answer at once and close the menu; the other five open a page of their own
    // first.
    const Case cases[] = {
        {playRow, MenuRequest::Kind::PlayTwo},
        {hostRow, MenuRequest::Kind::Host},
        {quitRow, MenuRequest::Kind::Quit},
    };
    for (const Case& c : cases) {
        openAt(c.row);
        EXPECT_EQ(press(Enter).kind, c.kind) << c.row;
        EXPECT_FALSE(menu->isOpen());
    }
    // Up from the top comes round to the bottom.
    press(Enter);
    // W is red's shoot key by default and means up, so one press goes from row 0 to row 7, which
    // is quit.
    press(scan::W);
    EXPECT_EQ(press(Enter).kind, MenuRequest::Kind::Quit);
}

TEST_F(Menu, PlayingTheComputerChoosesItsSideAndLevel) {
    openAt(computerRow);
    press(Enter);
    EXPECT_EQ(menu->view().title, "PLAY THE COMPUTER");
    EXPECT_EQ(menu->view().lines[0].cells[0].text, "BLUE");
    // Right turns the computer's side from blue to red, side 0. Down goes to the level, where two
    // lefts lead from 2 to 1 and round to 3, and the last down reaches the row that starts the
    // match.
    presses({scan::Right, scan::Down, scan::Left, scan::Left, scan::Down});
    EXPECT_EQ(menu->view().lines[1].cells[0].text, "3 HARD") << "down from 1 comes round to 3";
    const MenuRequest r = press(Enter);
    EXPECT_EQ(r.kind, MenuRequest::Kind::PlayComputer);
    EXPECT_EQ(r.cpuSide, 0);
    EXPECT_EQ(r.cpuLevel, 3);
    EXPECT_NE(fileText().find("cpu-level=3\n"), std::string::npos) << "the level chosen is remembered";
}

TEST_F(Menu, KeysAreBoundByPressingThemAndRefusedWithAReason) {
    openAt(settingsRow);
    press(Enter);
    press(Enter);  // KEYS
    ASSERT_EQ(menu->view().title, "KEYS");
    // Two downs reach the shoot row in red's column. The page then waits for a key, and a refused
    // one leaves it waiting: Enter and Up are turned down, and Space is taken without choosing the
    // row again.
    presses({scan::Down, scan::Down, Enter});  // red shoot
    EXPECT_EQ(menu->view().lines[2].cells[0].text, "...");
    press(Enter);
    EXPECT_NE(menu->view().message.find("RETURN IS KEPT"), std::string::npos) << menu->view().message;
    press(scan::Up);
    EXPECT_EQ(menu->view().message, "UP IS BLUE SHOOT: PRESS ANOTHER");
    press(Space);
    EXPECT_EQ(menu->view().message, "RED SHOOT IS SPACE");
    EXPECT_EQ(store->keys().key(0, Control::Shoot), Space);
    EXPECT_NE(fileText().find("red-shoot=Space\n"), std::string::npos) << fileText();
    // Red's own forward key swaps with its shoot key.
    press(Enter);
    // D is red's forward key at this point, so shoot takes it and forward gets the Space that
    // shoot had.
    press(scan::D);
    EXPECT_EQ(menu->view().message, "RED SHOOT IS D, RED FORWARD IS SPACE");
    // Escape keeps the key as it was.
    press(Enter);
    press(scan::Escape);
    EXPECT_EQ(store->keys().key(0, Control::Shoot), scan::D);
    EXPECT_EQ(menu->view().title, "KEYS");
    // Blue's column, then the defaults in one step.
    presses({scan::Right, Enter, Q});
    EXPECT_EQ(store->keys().key(1, Control::Shoot), Q);
    // From the shoot row two downs pass special and reach the row for the defaults. It resets both
    // sides, although blue's column was the one in use: red's shoot goes from D back to W.
    presses({scan::Down, scan::Down, Enter});
    EXPECT_EQ(menu->view().message, "EVERY KEY IS BACK TO ITS DEFAULT");
    EXPECT_EQ(store->keys(), KeyBindings{});
    EXPECT_NE(fileText().find("red-shoot=W\n"), std::string::npos);
    press(scan::Escape);
    EXPECT_EQ(menu->view().title, "SETTINGS");
}

TEST_F(Menu, TheKeyTestLightsEachSidesKeysWhileHeld) {
    openAt(settingsRow);
    press(Enter);
    presses({scan::Down, Enter});
    ASSERT_EQ(menu->view().title, "KEY TEST");
    PlayerInput held;
    held.keyboard = keysDown({scan::W, scan::D, scan::Up});
    // Down arrives through padKeys and the other three through the keyboard, so both sources have
    // to light their cells.
    held.padKeys = keysDown({scan::Down});
    step(held);
    step(held);
    const MenuView v = menu->view();
    EXPECT_EQ(menu->view().title, "KEY TEST") << "the keys under test move nothing";
    // Rows are controls and columns are red and blue: D lights red's forward, W and Up light the
    // two shoots, and Down lights blue's special.
    const bool lit[controlCount][2] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (int n = 0; n < controlCount; ++n) {
        for (int side = 0; side < 2; ++side) EXPECT_EQ(v.lines[n].cells[side].lit, lit[n][side]) << n << side;
    }
    step(PlayerInput{});
    press(scan::Escape);
    EXPECT_EQ(menu->view().title, "SETTINGS");
}

TEST_F(Menu, VolumesAreHeardAtOnceAndSavedWhenLetGo) {
    openAt(settingsRow);
    press(Enter);
    presses({scan::Down, scan::Down, scan::Down});  // EFFECTS
    PlayerInput left;
    left.keyboard[scan::Left] = 1;
    step(left);
    EXPECT_EQ(platform::testing::effectsMixerVolume(), 122);  // 95% of 128
    EXPECT_FALSE(fs::exists(dir.path() / "settings")) << "not while the key is held";
    // The first tick took the volume from 100 to 95. Repeats come firstRepeat and firstRepeat +
    // repeatEvery ticks after it, two more steps of 5, which leaves 85. On the mixer's scale that
    // is 108.8 of 128, rounded to 109.
    for (int i = 0; i < Repeater::firstRepeat + Repeater::repeatEvery; ++i) step(left);
    step(PlayerInput{});
    EXPECT_EQ(store->values().effectsVolume, 85);
    EXPECT_EQ(platform::testing::effectsMixerVolume(), 109);
    EXPECT_NE(fileText().find("effects-volume=85\n"), std::string::npos);
    press(scan::Up);
    // Music stands at 100 already, so this press has nothing to add, and the two lefts that follow
    // count down from 100 to 90.
    press(scan::Right);
    EXPECT_EQ(store->values().musicVolume, 100) << "no louder than 100";
    presses({scan::Left, scan::Left});
    EXPECT_NE(fileText().find("music-volume=90\n"), std::string::npos);
}

TEST_F(Menu, ScreenAndDelayStepThroughTheirValues) {
    openAt(settingsRow);
    press(Enter);
    for (int i = 0; i < screenRow; ++i) press(scan::Down);
    // The screen starts out full, so a single Enter turns it into a window.
    press(Enter);
    EXPECT_FALSE(store->values().fullScreen);
    EXPECT_EQ(menu->view().lines[screenRow].cells[0].text, "WINDOW");
    press(scan::Down);
    std::vector<std::string> shown;
    // There are seven values, so the eighth reading shows the way round from 6 to AUTO.
    for (int i = 0; i < 8; ++i) {
        shown.push_back(menu->view().lines[delayRow].cells[0].text);
        press(scan::Right);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"AUTO", "1", "2", "3", "4", "5", "6", "AUTO"}));
    // The loop pressed Right eight times, once more than there are values, and so ended on 1. Two
    // lefts go back through AUTO and round to 6.
    presses({scan::Left, scan::Left});
    EXPECT_NE(fileText().find("online-delay=6\n"), std::string::npos);
    EXPECT_NE(fileText().find("screen=window\n"), std::string::npos);
}

TEST_F(Menu, JoiningTakesATypedOrPastedAddress) {
    openAt(joinRow);
    press(Enter);
    ASSERT_TRUE(menu->view().editing);
    // The x is there to be deleted. The next text carries on after the 2, which makes the last
    // part of the address 20, and its trailing blank is dropped.
    type("192.168.1.2x");
    press(Backspace);
    type("0:7000 ");
    EXPECT_EQ(menu->view().field, "192.168.1.20:7000") << "blanks are no part of an address";
    EXPECT_EQ(menu->view().title, "JOIN ONLINE");
    const MenuRequest r = press(Enter);
    EXPECT_EQ(r.kind, MenuRequest::Kind::Join);
    EXPECT_EQ(r.address, "192.168.1.20:7000");

    openAt(joinRow);
    press(Enter);
    EXPECT_EQ(menu->view().field, "192.168.1.20:7000") << "the last address comes back";
    // One Escape leaves the page and one closes the menu, since openAt in the loop below starts
    // from a closed one.
    press(scan::Escape);
    press(scan::Escape);

    struct Case {
        std::string clip;
        std::string field;
        std::string message;  // empty: joins
    };
    // Of a clipboard with several lines just the first counts, without its blanks. The port 99999
    // is refused because ports end at 65535.
    const Case cases[] = {
        {" host.example.org \nsecond line", "host.example.org", ""},
        {"abc234", "abc234", ""},  // a room code, through the lobby
        {"host:99999", "host:99999", "THAT IS NEITHER A ROOM CODE NOR HOST OR HOST:PORT"},
        {"", "", "TYPE A ROOM CODE OR AN ADDRESS FIRST"},
    };
    for (const Case& c : cases) {
        openAt(joinRow);
        press(Enter);
        // The field may open with an earlier address, at first one of 17 characters. Thirty
        // backspaces are more than any of them needs, and those left over do nothing on an empty
        // field.
        for (int i = 0; i < 30; ++i) press(Backspace);
        clip = c.clip;
        PlayerInput paste;
        // Both keys and the text event have to share one tick, which neither press nor type can
        // give, so the input is put together by hand and let go by the empty step after it.
        paste.keyboard = keysDown({LeftCtrl, V});
        paste.typed = "v";  // what a text event would make of it, ignored
        step(paste);
        step(PlayerInput{});
        EXPECT_EQ(menu->view().field, c.field) << c.clip;
        // The address expected is the field after cleaning, not the raw clipboard, so the first
        // case asks for host.example.org without the second line.
        expectAnswer(press(Enter), MenuRequest::Kind::Join, c.field, c.message, c.clip);
    }
}

// A match is watched by its room code or its host's address, read as
// --watch reads it.
TEST_F(Menu, WatchingTakesARoomCodeOrTheHostsAddress) {
    struct Case {
        std::string typed;
        std::string message;  // empty: asked for
    };
    // The order matters: the two refused entries come after the accepted ones, so the check behind
    // the loop also shows that a refusal does not replace the remembered entry.
    const Case cases[] = {
        {"192.168.1.20", ""},
        {"friend.example.org:7000", ""},
        {"K7M2QX", ""},
        {"host:99999", "THAT IS NEITHER A ROOM CODE NOR HOST OR HOST:PORT"},
        {"", "TYPE A ROOM CODE OR AN ADDRESS FIRST"},
    };
    for (const Case& c : cases) {
        openAt(watchRow);
        press(Enter);
        EXPECT_EQ(menu->view().title, "WATCH");
        for (int i = 0; i < 30; ++i) press(Backspace);
        type(c.typed);
        expectAnswer(press(Enter), MenuRequest::Kind::Watch, c.typed, c.message, c.typed);
    }
    openAt(watchRow);
    press(Enter);
    EXPECT_EQ(menu->view().field, "K7M2QX") << "the last match watched comes back";
}

TEST_F(Menu, TheLobbyIsTypedAndSaved) {
    openAt(settingsRow);
    press(Enter);
    for (int i = 0; i < lobbyRow; ++i) press(scan::Down);
    EXPECT_EQ(menu->view().lines[lobbyRow].cells[0].text, "BUILT-IN");
    press(Enter);
    type("a:b:c");
    press(Enter);
    EXPECT_EQ(menu->view().message, "THAT IS NOT HOST OR HOST:PORT");
    // The refused text stays in the field to be corrected, so its five characters have to go
    // before the next address is typed.
    for (int i = 0; i < 5; ++i) press(Backspace);
    type("lobby.example.org:27726");
    press(Enter);
    EXPECT_EQ(menu->view().title, "SETTINGS");
    EXPECT_EQ(menu->view().lines[lobbyRow].cells[0].text, "lobby.example.org:27726");
    EXPECT_NE(fileText().find("lobby=lobby.example.org:27726\n"), std::string::npos);
    // Saving goes back to the settings page with the lobby row still chosen, so Enter opens the
    // same field again, now holding the 23 characters just saved.
    press(Enter);
    for (int i = 0; i < 30; ++i) press(Backspace);
    press(Enter);
    EXPECT_EQ(store->values().lobby, "") << "empty is the built-in lobby";
}

// Newest first; the chosen one is asked for by its path, a damaged one is
// refused with a reason, and a long list keeps the chosen row in sight.
TEST_F(Menu, TheReplaysPageListsTheNewestFirstAndPlaysTheChosenOne) {
    const fs::path shelf = dir.path() / "replays";
    // The folder has not been made yet. The page then shows one line of text in place of a list,
    // and Enter on that line goes back to the first page without asking for anything.
    menu->replayFolder = shelf.string();
    openAt(replaysRow);
    press(Enter);
    EXPECT_EQ(menu->view().title, "REPLAYS");
    ASSERT_EQ(menu->view().lines.size(), 1u);
    EXPECT_EQ(menu->view().lines[0].label, "NO REPLAYS YET");
    press(Enter);
    EXPECT_EQ(menu->view().title, "HOLLOWDRAWN");
    press(scan::Escape);

    const auto session = replaytest::playSession(shelf, 2, 300, replaytest::threeMatches);
    ASSERT_EQ(session.files.size(), 1u);
    const fs::path damaged = shelf / "damaged.replay";
    testsupport::writeFile(damaged, "not a replay");
    // The damaged file was written last and would count as the newest. Dating it 400 days before
    // the recorded one puts it second.
    fs::last_write_time(damaged, fs::last_write_time(session.files[0]) - std::chrono::hours(24 * 400));
    openAt(replaysRow);
    press(Enter);
    const MenuView v = menu->view();
    ASSERT_EQ(v.lines.size(), 2u);
    // The expected labels are put together from the shelf's own entries, so no date has to be
    // written out here.
    const std::vector<replay::ShelfEntry> listed = replay::list(shelf.string());
    EXPECT_EQ(v.lines[0].label, listed[0].when + "  " + listed[0].result);
    EXPECT_EQ(v.detail, listed[0].mode);
    EXPECT_EQ(listed[1].path, damaged.string()) << "the older one comes second";
    press(scan::Down);
    EXPECT_EQ(menu->view().lines[1].label, listed[1].when + "  DAMAGED");
    EXPECT_EQ(menu->view().detail, listed[1].result) << "what is wrong with it";
    // A refusal gives no request and leaves the page open on the same row, so one up and Enter
    // then reach the good recording.
    EXPECT_EQ(press(Enter).kind, MenuRequest::Kind::None);
    EXPECT_EQ(menu->view().message, "THAT FILE DOES NOT READ");
    press(scan::Up);
    const MenuRequest r = press(Enter);
    EXPECT_EQ(r.kind, MenuRequest::Kind::Replay);
    EXPECT_EQ(r.replayPath, session.files[0]);
    EXPECT_FALSE(menu->isOpen());

    // Twelve copies, the recording and the damaged file make 14 rows. A view holds at most 8, so
    // the part shown has to move along with the chosen row.
    for (int n = 0; n < 12; ++n) fs::copy_file(session.files[0], shelf / ("copy" + std::to_string(n) + ".replay"));
    openAt(replaysRow);
    press(Enter);
    for (int n = 0; n < 13; ++n) {
        const MenuView shown = menu->view();
        EXPECT_LE(shown.lines.size(), 8u);
        EXPECT_EQ(std::count_if(shown.lines.begin(), shown.lines.end(), [](const MenuLine& l) { return l.selected; }),
                  1)
            << "row " << n << " of 14 is in sight";
        press(scan::Down);
    }
}

// Every page in the game's font: each label and value fits in the large
// font, no line about an entry needs more than the room under the list, and
// every hint fits the band.
TEST(MenuPages, EveryTextFits) {
    const fs::path old = fs::current_path();
    // The game is set up with the asset folder as working directory, so the change comes before
    // platform::init and is undone after platform::end.
    fs::current_path(testsupport::assetDir());
    ASSERT_EQ(platform::init(platform::InitOptions{.headless = true}), 0);
    initGame();
    SettingsStore store;
    ComputerSeat seat(std::nullopt, std::nullopt, 1, store);
    TitleMenu menu(store, seat);
    menu.step(PlayerInput{});
    std::vector<std::string> titles;
    auto check = [&titles](const MenuView& v) {
        titles.push_back(v.title);
        EXPECT_EQ(fitText(v.title, 740).font, font40) << v.title;
        for (const MenuLine& line : v.lines) {
            EXPECT_EQ(fitText(line.label, 740).font, font40) << line.label;
            // Rows with two cells, one for each side, are passed over. A single value with arrows
            // is measured together with them, as in < 3 HARD >, within the room that its label
            // leaves.
            if (line.cells.size() == 1) {
                const std::string value = line.arrows ? "< " + line.cells[0].text + " >" : line.cells[0].text;
                EXPECT_EQ(fitText(value, menuValueRoom(line.label)).font, font40) << line.label << " " << value;
            }
        }
        for (const std::string& text : {v.detail, v.message}) {
            EXPECT_LE(wrapText(text, 37).size(), 2u) << text;
        }
        EXPECT_LE(v.hints.size(), 2u);
        for (const std::string& hint : v.hints) EXPECT_LE(hint.size(), 39u) << hint;
    };
    auto tap = [&menu](int key) {
        PlayerInput in;
        in.keyboard[key] = 1;
        menu.step(in);
        menu.step(PlayerInput{});
    };
    // Enter, down to a row of the first page, Enter, then the keys after.
    auto through = [](int row, std::vector<int> then) {
        // For row 6 followed by Down and Enter this gives Enter, six downs, Enter, Down, Enter,
        // which ends on the key test page.
        std::vector<int> keys{Enter};
        keys.insert(keys.end(), static_cast<size_t>(row), scan::Down);
        keys.push_back(Enter);
        keys.insert(keys.end(), then.begin(), then.end());
        return keys;
    };
    // The last route goes upwards: from row 0 round to 7 and on to 6, the settings, then from the
    // top of that page round to its last row, the lobby, where Enter opens the text field.
    const std::vector<std::vector<int>> routes = {
        {Enter},
        through(computerRow, {}),
        through(joinRow, {}),
        through(watchRow, {}),
        through(replaysRow, {}),
        through(settingsRow, {}),
        through(settingsRow, {Enter}),
        through(settingsRow, {scan::Down, Enter}),
        {Enter, scan::Up, scan::Up, Enter, scan::Up, Enter},
    };
    for (const std::vector<int>& route : routes) {
        for (int key : route) tap(key);
        // Every entry of the page chosen in turn.
        for (int i = 0; i < 8; ++i) {
            // The detail line belongs to the chosen row, so a page has to be looked at once for
            // each row. Eight rounds cover the first page with its eight rows; a page with fewer
            // is checked more than once in places.
            check(menu.view());
            if (!menu.view().editing) tap(scan::Down);
        }
        while (menu.isOpen()) tap(scan::Escape);
    }
    // Nine routes with eight views each give 72 titles, which shows that the checks ran for each
    // route.
    EXPECT_EQ(titles.size(), 8 * routes.size());
    for (const std::string& hint : menu.titleHints()) EXPECT_LE(hint.size(), 39u) << hint;
    // A row of the REPLAYS page, its longest, is seen whole in the small font.
    const std::string replayRow = replay::dateText(0) + "  UNFINISHED 4-4";
    // The text is compared and not the font: the small font is allowed here, but a row that had to
    // be cut would come back changed.
    EXPECT_EQ(fitText(replayRow, 716).text, replayRow);
    releaseGame();
    platform::end();
    fs::current_path(old);
}

}  // namespace
