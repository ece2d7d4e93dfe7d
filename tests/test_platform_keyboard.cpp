// The SDL-scancode to set-1 table and the key snapshot.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "tests/headless_platform.h"
#include "tests/test_support.h"

namespace {

// SDL scancodes are USB usage ids; the numbers below are those ids.
TEST(KeyTable, KnownKeys) {
    // Arrows and other grey keys have bit 0x80 set on top of the code of their keypad twin: Up is
    // 0xC8 where keypad 8 is 0x48, and keypad Enter is 0x9C where Enter is 0x1C. A table that
    // dropped the bit would mix those pairs up.
    const struct {
        const char* key;
        int usb;
        int set1;
    } cases[] = {
        {"Esc", 41, 0x01},     {"W", 26, 0x11},      {"A", 4, 0x1E},         {"S", 22, 0x1F},
        {"D", 7, 0x20},        {"R", 21, 0x13},      {"Up", 82, 0xC8},       {"Left", 80, 0xCB},
        {"Right", 79, 0xCD},   {"Down", 81, 0xD0},   {"1", 30, 0x02},        {"0", 39, 0x0B},
        {"Enter", 40, 0x1C},   {"Space", 44, 0x39},  {"LCtrl", 224, 0x1D},   {"RCtrl", 228, 0x9D},
        {"LAlt", 226, 0x38},   {"RAlt", 230, 0xB8},  {"KP Enter", 88, 0x9C}, {"KP /", 84, 0xB5},
        {"KP 8", 96, 0x48},    {"Insert", 73, 0xD2}, {"Delete", 76, 0xD3},   {"Home", 74, 0xC7},
        {"End", 77, 0xCF},     {"PgUp", 75, 0xC9},   {"PgDn", 78, 0xD1},     {"F1", 58, 0x3B},
        {"F10", 67, 0x44},     {"F11", 68, 0x57},    {"F12", 69, 0x58},      {"LShift", 225, 0x2A},
        {"RShift", 229, 0x36}, {"Pause", 72, 0xC5},  {"PrtSc", 70, 0xB7},    {"LWin", 227, 0xDB},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::testing::setOneCode(c.usb), c.set1) << c.key;
}

// Turns the table round, from each code to the scancodes that give it. A group of two or more must
// equal one of the intended pairs as a whole, so a third scancode joining 49 and 50 fails too.
TEST(KeyTable, NoUnintendedSharedCodes) {
    // Two physical keys that send one code on a PC: ISO '#' and backslash,
    // and the two mute usages.
    const std::set<std::set<int>> intended = {{49, 50}, {127, 262}};
    std::map<int, std::set<int>> byCode;
    // Code 0 means the scancode has no key here. Counted, all of those would form one big shared
    // group.
    for (int sc = 0; sc < platform::testing::scancodeCount(); ++sc)
        if (const int code = platform::testing::setOneCode(sc)) byCode[code].insert(sc);
    for (const auto& [code, scancodes] : byCode) {
        if (scancodes.size() > 1) {
            EXPECT_TRUE(intended.count(scancodes)) << "code 0x" << std::hex << code;
        }
    }
}

// Collects the codes the table can give, then looks for gaps from 0x01 to 0x58.
TEST(KeyTable, MainBlockIsComplete) {
    std::set<int> codes;
    for (int sc = 0; sc < platform::testing::scancodeCount(); ++sc) codes.insert(platform::testing::setOneCode(sc));
    for (int code = 0x01; code <= 0x58; ++code) {
        // 0x55 is the one code in the range that may be missing; the name test below expects no
        // name for it either.
        if (code != 0x55) {
            EXPECT_TRUE(codes.count(code)) << "code 0x" << std::hex << code;
        }
    }
    // Scancodes outside the table, below or above, answer 0 like a key without a code.
    EXPECT_EQ(platform::testing::setOneCode(-1), 0);
    EXPECT_EQ(platform::testing::setOneCode(100000), 0);
}

class Keys : public HeadlessPlatformTest {
protected:
    // The codes of the keys held, in ascending order, so expected lists must be sorted as well.
    static std::vector<int> down() {
        uint8_t keys[256];
        // Filled with a value that is neither up nor down: an entry readKeys leaves unwritten
        // stays 0xAA and fails the check for at most 1.
        std::memset(keys, 0xAA, sizeof keys);
        platform::readKeys(keys);
        std::vector<int> result;
        for (int k = 0; k < 256; ++k) {
            EXPECT_LE(keys[k], 1);
            if (keys[k] != 0) result.push_back(k);
        }
        return result;
    }
};

TEST_F(Keys, HeadlessSnapshotIsAllUp) { EXPECT_EQ(down(), std::vector<int>{}); }

// Keys go in by scancode and come out by set-1 code: 26 as 0x11, 82 as 0xC8. Injected keys show in
// the next snapshot without a message pump between.
TEST_F(Keys, SnapshotShowsHeldKeysBySetOneCode) {
    platform::testing::injectKey(26, true);  // W
    platform::testing::injectKey(82, true);  // Up
    EXPECT_EQ(down(), (std::vector<int>{0x11, 0xC8}));
    platform::testing::injectKey(26, false);
    EXPECT_EQ(down(), std::vector<int>{0xC8});
    // Up is still held here, so the empty snapshot after the restart shows that it was dropped,
    // not released.
    platform::end();
    platform::InitOptions options;
    options.headless = true;
    ASSERT_EQ(platform::init(options), 0);
    EXPECT_EQ(down(), std::vector<int>{}) << "init lets every key go";
}

// Every key the snapshot knows has SDL's name, which reads back to it: what
// the settings file keeps of a binding. Without a window the names are the
// US layout's.
TEST(KeyNames, EveryKeyReadsBackByItsName) {
    const struct {
        int code;
        const char* name;
    } named[] = {
        {0x11, "W"},        {0x39, "Space"},        {0xCB, "Left"},   {0x36, "Right Shift"},
        {0x4B, "Keypad 4"}, {0x9C, "Keypad Enter"}, {0x1C, "Return"}, {0x2B, "\\"},
        {0x0D, "="},        {0xB8, "Right Alt"},
    };
    // Both directions are checked by themselves, since a wrong name could still read back to its
    // own code.
    for (const auto& n : named) {
        EXPECT_EQ(platform::keyName(n.code), n.name);
        EXPECT_EQ(platform::keyByName(n.name), n.code) << n.name;
    }
    // Counts the names really checked. Codes without a name are skipped, so without the count a
    // keyName that always gave "" would pass.
    int names = 0;
    for (int sc = 0; sc < platform::testing::scancodeCount(); ++sc) {
        const int code = platform::testing::setOneCode(sc);
        if (code == 0) continue;
        const std::string name = platform::keyName(code);
        if (name.empty()) continue;
        ++names;
        EXPECT_EQ(platform::keyByName(name), code) << name;
        // The lookup ignores case: "left" finds 0xCB as "Left" does.
        std::string lower = name;
        // tolower is undefined for negative values other than EOF, which a plain char above 0x7F
        // can be; hence the cast.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(platform::keyByName(lower), code) << lower;
    }
    EXPECT_GT(names, 100);
    EXPECT_EQ(platform::keyName(0), "");
    EXPECT_EQ(platform::keyName(0x55), "");
    // Each of the last three begins with a real name ("Space", "W", "Keypad 4"), so a lookup by
    // prefix would wrongly find a key. No match gives 0.
    for (const char* none : {"", "Spacebar", "W W", "Keypad 44"}) {
        EXPECT_EQ(platform::keyByName(none), 0) << none;
    }
}

// With a window, names follow the keyboard's layout (the X server's US one
// here) and still read back.
TEST(OnXvfb, KeyNamesWithAWindowReadBack) {
    if (std::getenv("HOLLOWDRAWN_TEST_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb only";
    // Set before init, which is where SDL picks its video driver.
    testsupport::ScopedEnv video("SDL_VIDEODRIVER", "x11");
    platform::InitOptions options;
    options.windowed = true;
    ASSERT_EQ(platform::init(options), 0) << platform::lastError();
    EXPECT_EQ(platform::keyName(0x11), "W");
    EXPECT_EQ(platform::keyName(0xCB), "Left");
    EXPECT_EQ(platform::keyByName("Keypad 4"), 0x4B);
    for (int sc = 0; sc < platform::testing::scancodeCount(); ++sc) {
        const int code = platform::testing::setOneCode(sc);
        // A scancode without a code gets an empty name and is passed over with the nameless keys.
        const std::string name = code != 0 ? platform::keyName(code) : "";
        if (!name.empty()) {
            EXPECT_EQ(platform::keyByName(name), code) << name;
        }
    }
    platform::end();
}

// What was copied reaches the menu's paste, and typed text arrives through
// the message pump; without a window there is neither.
TEST(OnXvfb, TheClipboardAndTypedTextWithAWindow) {
    if (std::getenv("HOLLOWDRAWN_TEST_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb only";
    // Asked before init on purpose: the call must give an empty string, not fail.
    EXPECT_EQ(platform::clipboardText(), "") << "no window yet";
    testsupport::ScopedEnv video("SDL_VIDEODRIVER", "x11");
    platform::InitOptions options;
    options.windowed = true;
    ASSERT_EQ(platform::init(options), 0) << platform::lastError();
    // The newline at the end must come back too; the platform hands the text over untrimmed.
    ASSERT_TRUE(platform::testing::setClipboardText("192.168.1.20:7000\n"));
    EXPECT_EQ(platform::clipboardText(), "192.168.1.20:7000\n");
    platform::pumpMessages();
    // Nothing was typed, so what lies on the clipboard must not turn up as typed text.
    EXPECT_EQ(platform::takeTypedText(), "");
    platform::end();
}

}  // namespace
