// Command line, key scripts and the key-code rule.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/keys.h"
#include "shell/key_script.h"
#include "shell/options.h"
#include "tests/test_support.h"

namespace {

// Gives parseOptions a place for its message even when the caller wants none. A caller that passes
// errorOut gets the string on success as well as on failure.
std::optional<Options> parse(std::vector<std::string> args, std::string* errorOut = nullptr) {
    std::string error;
    std::optional<Options> options = parseOptions(args, error);
    if (errorOut != nullptr) *errorOut = error;
    return options;
}

TEST(CommandLine, OnlyExactDashWindowSelectsWindowedMode) {
    struct Case {
        std::vector<std::string> args;
        bool windowed;
    };
    // Near misses differ by letter case, a slash, a second dash, a trailing space or a missing
    // dash. None of them is an error: words the parser does not know are passed over, so every row
    // must still yield options.
    const Case cases[] = {
        {{}, false},           {{"-window"}, true},   {{"foo", "bar", "-window"}, true},
        {{"-Window"}, false},  {{"-WINDOW"}, false},  {{"/window"}, false},
        {{"--window"}, false}, {{"-window "}, false}, {{"window"}, false},
    };
    for (const Case& c : cases) {
        std::optional<Options> options = parse(c.args);
        ASSERT_TRUE(options.has_value());
        EXPECT_EQ(options->windowed, c.windowed) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

TEST(CommandLine, ReadsEveryScriptedRunSwitch) {
    // Values are given both as the next word and after '='. The seed is the largest 32-bit number,
    // and the two unknown switches at the end must not spoil the rest.
    std::optional<Options> options =
        parse({"--headless", "--trace", "--stats", "--frames", "120", "--seed=4294967295", "--screenshot", "5:a.png",
               "--screenshot=7:dir/b:c.png", "--record", "out.keys", "--synctest", "8", "--unknown", "-x"});
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(options->headless);
    EXPECT_TRUE(options->trace);
    EXPECT_TRUE(options->stats);
    EXPECT_EQ(options->frames, 120u);
    EXPECT_EQ(options->seed, 4294967295u);
    // Repeated --screenshot switches add up, each with its own frame. The value is split at its
    // first colon, so "7:dir/b:c.png" means frame 7 and the path "dir/b:c.png", colon included.
    ASSERT_EQ(options->screenshots.size(), 2u);
    EXPECT_EQ(options->screenshots[0].frame, 5u);
    EXPECT_EQ(options->screenshots[1].path, "dir/b:c.png");
    EXPECT_EQ(options->recordPath, "out.keys");
    EXPECT_EQ(options->synctest, 8);
    // Without the switch the value is absent instead of 0, a number that --synctest refuses.
    EXPECT_FALSE(parse({"--headless"})->synctest.has_value());
}

TEST(CommandLine, MalformedValuesAreOneLineErrorsNamingTheSwitch) {
    // The numbers lie one step outside what is accepted: 4294967296 no longer fits in 32 bits,
    // ports run from 1 to 65535, --synctest from 1 to 8 and --delay from 0 to 8. Rows with a lone
    // switch have no value left to take. The --input row fails because the script file is read
    // while the command line is parsed.
    const std::vector<std::vector<std::string>> cases = {
        {"--frames", "x"},
        {"--frames", "0"},
        {"--frames", "-3"},
        {"--frames", "4294967296"},
        {"--frames"},
        {"--seed", "12a"},
        {"--seed", "+1"},
        {"--screenshot", "5"},
        {"--screenshot", "x:a.png"},
        {"--screenshot", "5:"},
        {"--input", "/nonexistent/keys.txt"},
        {"--record"},
        {"--synctest", "0"},
        {"--synctest", "9"},
        {"--synctest", "x"},
        {"--synctest"},
        {"--host=0"},
        {"--host=65536"},
        {"--host="},
        {"--join", ""},
        {"--join", "a:b:7"},
        {"--join", "host:0"},
        {"--join", ":7000"},
        {"--join"},
        {"--delay", "9"},
        {"--delay", "-1"},
        {"--lobby", ""},
        {"--lobby", "lobby:0"},
        {"--lobby", ":27726"},
        {"--lobby"},
        {"--delay", "9"},
        {"--delay", "-1"},
        {"--watch", ""},
        {"--watch", "a:b:7"},
        {"--watch", "host:70000"},
        {"--watch"},
    };
    for (const auto& args : cases) {
        std::string error;
        EXPECT_FALSE(parse(args, &error).has_value()) << args[0];
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // Cuts "--host=0" down to "--host". With no '=' the search gives npos, and substr then
        // takes the whole word.
        const std::string name = args[0].substr(0, args[0].find('='));
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the program and switch names.
        EXPECT_EQ(error.rfind("hollowdrawn: " + name + ": ", 0), 0u) << error;
    }
}

TEST(CommandLine, OnlinePlaySwitches) {
    std::optional<Options> host = parse({"--host", "7000"});  // the port comes only after '='
    ASSERT_TRUE(host.has_value());
    // The loose 7000 is passed over like any unknown word, and the default port applies. std::get
    // throws if the mode holds another kind, so these lines also check which kind was chosen.
    EXPECT_EQ(std::get<play::Host>(host->mode).port, 27725);
    EXPECT_EQ(std::get<play::Host>(parse({"--host=7000"})->mode).port, 7000);
    std::optional<Options> join = parse({"--join", "example.org:7000", "--delay=0"});
    ASSERT_TRUE(join.has_value());
    EXPECT_EQ(std::get<play::Join>(join->mode).host, "example.org");
    EXPECT_EQ(std::get<play::Join>(join->mode).port, 7000);
    // A delay of 0 is a real request and differs from no delay at all, which is an empty optional.
    EXPECT_EQ(join->delay, 0);
    EXPECT_EQ(std::get<play::Join>(parse({"--join=10.0.0.2"})->mode).port, 27725);
    EXPECT_EQ(parse({"--delay", "8"})->delay, 8);
    EXPECT_FALSE(parse({})->delay.has_value()) << "none asked for: chosen from the round trip";
    std::optional<Options> watch = parse({"--watch", "example.org:7001"});
    ASSERT_TRUE(watch.has_value());
    EXPECT_TRUE(watch->watching());
    EXPECT_FALSE(watch->online()) << "a watcher plays no side";
    EXPECT_EQ(std::get<play::Watch>(watch->mode).host, "example.org");
    EXPECT_EQ(std::get<play::Watch>(watch->mode).port, 7001);
    EXPECT_EQ(std::get<play::Watch>(parse({"--watch=10.0.0.2"})->mode).port, 27725);
    // --watch takes a room code just as --join does. The code is stored in capitals, and host
    // stays empty, which is how the two ways of naming a game are told apart.
    const std::optional<Options> byCode = parse({"--watch", "k7m2qx"});
    ASSERT_TRUE(byCode.has_value());
    EXPECT_TRUE(byCode->watching());
    EXPECT_EQ(std::get<play::Watch>(byCode->mode).code, "K7M2QX");
    EXPECT_EQ(std::get<play::Watch>(byCode->mode).host, "");
}

// A room code is six letters of the code alphabet in any case; anything
// else is a machine, even one whose name is six letters long.
TEST(CommandLine, JoinByRoomCodeOrByMachine) {
    // The columns are the typed value and the code, host and port expected from it. Just one of
    // code and host is filled. A code comes with port 0, while a machine without a port gets
    // 27725.
    const struct {
        const char* value;
        const char* code;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"K7M2QX", "K7M2QX", "", 0},         {"k7m2qx", "K7M2QX", "", 0}, {"K7M2Q", "", "K7M2Q", 27725},  // five
        {"K7M2QXZ", "", "K7M2QXZ", 27725},                                                                // seven
        {"K7M2Q0", "", "K7M2Q0", 27725},      // 0 is no code character
        {"K7M2QX:7000", "", "K7M2QX", 7000},  // a port: a machine
        {"10.0.0.2", "", "10.0.0.2", 27725},
    };
    for (const auto& c : cases) {
        const std::optional<Options> o = parse({"--join", c.value});
        // The kind is asserted before std::get, so a wrong one ends the test with the value in the
        // message and not with an exception.
        ASSERT_TRUE(o.has_value() && o->plays<play::Join>()) << c.value;
        const play::Join& join = std::get<play::Join>(o->mode);
        EXPECT_EQ(join.code, c.code) << c.value;
        EXPECT_EQ(join.host, c.host) << c.value;
        EXPECT_EQ(join.port, c.port) << c.value;
        EXPECT_TRUE(o->online()) << c.value;
    }
    // The later --join replaces the earlier one entirely: the first address must not linger beside
    // the code, nor the first code beside the address in the next check.
    EXPECT_EQ(std::get<play::Join>(parse({"--join", "10.0.0.2", "--join", "K7M2QX"})->mode).host, "")
        << "the last one holds";
    EXPECT_EQ(std::get<play::Join>(parse({"--join", "K7M2QX", "--join", "10.0.0.2"})->mode).code, "");
    const std::optional<Options> lobby = parse({"--lobby", "lobby.example.org"});
    ASSERT_TRUE(lobby && lobby->lobby);
    EXPECT_EQ(lobby->lobby->host, "lobby.example.org");
    // The lobby has its own default port, one above the 27725 used for games.
    EXPECT_EQ(lobby->lobby->port, 27726);
    EXPECT_EQ(parse({"--lobby=127.0.0.1:9000"})->lobby->port, 9000);
}

TEST(CommandLine, SwitchesThatCannotGoTogether) {
    // The order of the switches does not matter: --lan gives the same message before --host and
    // after --join. The message opens with a fixed switch for each rule, not with the one typed
    // last. A repeated --join simply lets the last one hold, but --host with --join is refused, so
    // the later switch must not silently replace the earlier one.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--host", "--join", "a"}, "hollowdrawn: --host: cannot be combined with --join"},
        {{"--host", "--join", "K7M2QX"}, "hollowdrawn: --host: cannot be combined with --join"},
        {{"--cpu", "red", "--join", "a"}, "hollowdrawn: --cpu: cannot be combined with --host or --join"},
        {{"--host=9000", "--cpu", "blue"}, "hollowdrawn: --cpu: cannot be combined with --host or --join"},
        {{"--watch", "a", "--join", "b"},
         "hollowdrawn: --watch: cannot be combined with --host, --join, --replay, --cpu, --input, --record, --synctest "
         "or --delay"},
        {{"--watch", "a", "--delay", "2"},
         "hollowdrawn: --watch: cannot be combined with --host, --join, --replay, --cpu, --input, --record, --synctest "
         "or --delay"},
        {{"--synctest", "2", "--host"},
         "hollowdrawn: --synctest: cannot be combined with --host or --join (online play rolls back by itself)"},
        {{"--lan", "--host"}, "hollowdrawn: --lan: cannot be combined with --host, --join, --watch, --replay or --cpu"},
        {{"--join", "a", "--lan"},
         "hollowdrawn: --lan: cannot be combined with --host, --join, --watch, --replay or --cpu"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, &error).has_value()) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLine, BadKeyScriptNamesTheFileAndLine) {
    testsupport::ScopedWorkDir dir;
    testsupport::writeFile("keys.txt", "# red shoots\n10 W down\n\n12 Q down\n");
    std::string error;
    EXPECT_FALSE(parse({"--input", "keys.txt"}, &error).has_value());
    // The message is built in layers: the switch, then the file name, then the script parser's own
    // text, which begins with the line number.
    EXPECT_EQ(error, "hollowdrawn: --input: keys.txt:4: unknown key 'Q'");
}

TEST(KeyScript, ParsesNamesHexCodesAndComments) {
    KeyScript script;
    std::string error;
    // Covers a comment after a command, two events on one frame, and hex codes with capital or
    // small digits.
    ASSERT_TRUE(
        parseKeyScript("120 W down  # shoot\n122 W up\n300 LEFT down\n300 0x2A down\n301 0xc8 up\n", script, error))
        << error;
    ASSERT_EQ(script.events.size(), 5u);
    EXPECT_EQ(script.events[0].frame, 120u);
    EXPECT_EQ(script.events[0].key, scan::W);
    EXPECT_TRUE(script.events[0].down);
    EXPECT_EQ(script.events[2].key, scan::Left);
    EXPECT_EQ(script.events[3].key, 0x2A);
    // The code 0xc8 and the name Up are the same key, so a script may use either form.
    EXPECT_EQ(script.events[4].key, scan::Up);
    EXPECT_FALSE(script.events[4].down);
}

TEST(KeyScript, RejectsBadLines) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Key names are matched by case, so 'w' is unknown although W is fine. 0x100 is one past the
    // last index of a 256-entry snapshot. Frames may repeat but not go back: 9 after 10 is
    // refused, and the error points at the second line.
    const Case cases[] = {
        {"10 W\n", "1: expected '<frame> <KEY> down|up'"},
        {"10 W down now\n", "1: expected '<frame> <KEY> down|up'"},
        {"x W down\n", "1: bad frame number 'x'"},
        {"-1 W down\n", "1: bad frame number '-1'"},
        {"10 w down\n", "1: unknown key 'w'"},
        {"10 0x100 down\n", "1: unknown key '0x100'"},
        {"10 0xZZ down\n", "1: unknown key '0xZZ'"},
        {"10 W pressed\n", "1: expected 'down' or 'up', not 'pressed'"},
        {"10 W down\n9 W up\n", "2: frame 9 comes after frame 10"},
    };
    for (const Case& c : cases) {
        KeyScript script;
        std::string error;
        EXPECT_FALSE(parseKeyScript(c.text, script, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(KeyScript, PlayerAppliesChangesOnTheirFrameAndTheLaterLineWins) {
    KeyScript script;
    std::string error;
    // A goes down and up on frame 2. Both changes are applied in the order written before the
    // frame is seen, so A is never held. W is down from frame 2 up to, but not including, frame 4.
    ASSERT_TRUE(parseKeyScript("2 W down\n2 A down\n2 A up\n4 W up\n", script, error));
    KeyScriptPlayer player(&script);
    uint8_t keys[256];
    const int expectW[] = {0, 0, 1, 1, 0, 0};
    for (uint32_t frame = 0; frame < 6; ++frame) {
        // The array is wiped before every call, so W on frame 3, where the script has no event,
        // can come only from what the player remembers.
        std::memset(keys, 0, sizeof keys);
        player.apply(frame, keys);
        EXPECT_EQ(keys[scan::W], expectW[frame]) << frame;
        EXPECT_EQ(keys[scan::A], 0) << frame;
    }
}

TEST(KeyScript, RecordingReplaysToTheSameSnapshots) {
    testsupport::ScopedWorkDir dir;
    // Frame 0 has no keys down and so leaves no line in the recording. W is held over frames 1 and
    // 2 to show that holding is not recorded again.
    uint8_t frames[4][256] = {};
    frames[1][scan::W] = 1;
    frames[2][scan::W] = 1;
    frames[2][0x2A] = 1;
    frames[3][scan::Escape] = 1;
    KeyScriptRecorder recorder;
    ASSERT_TRUE(recorder.open("rec.keys"));
    for (uint32_t f = 0; f < 4; ++f) recorder.record(f, frames[f]);
    // The recording is closed before it is read back, so that everything recorded is in the file
    // by then.
    ASSERT_TRUE(recorder.close());
    // Only changes are written. On frame 2 W is still held and just 0x2A appears, as a hex code
    // because it has no name. On frame 3 Escape goes down and the two held keys come up.
    EXPECT_EQ(testsupport::readFile("rec.keys"), "1 W down\n2 0x2A down\n3 ESCAPE down\n3 W up\n3 0x2A up\n");

    KeyScript script;
    std::string error;
    ASSERT_TRUE(parseKeyScript(testsupport::readFile("rec.keys"), script, error));
    KeyScriptPlayer player(&script);
    for (uint32_t f = 0; f < 4; ++f) {
        uint8_t keys[256] = {};
        player.apply(f, keys);
        // Comparing all 256 bytes also catches a key that should not be down, not just a missing
        // one.
        EXPECT_EQ(std::memcmp(keys, frames[f], 256), 0) << f;
    }
}

TEST(KeyCode, CombinesThisFrameAndThePrevious) {
    struct Case {
        uint8_t now, prev;
        int code;
        bool held, notHeld, justPressed;
    };
    // The code is this frame's state plus twice the previous one: now 1 and before 1 give 3, now 0
    // and before 1 give 2. Odd codes are therefore held and even ones not, and only code 1 is a
    // fresh press.
    const Case cases[] = {
        {0, 0, 0, false, true, false},
        {1, 0, 1, true, false, true},
        {0, 1, 2, false, true, false},
        {1, 1, 3, true, false, false},
    };
    for (const Case& c : cases) {
        KeyState keys;
        keys.push({});
        // The earlier state is planted in the current snapshot, because the push below moves it to
        // the previous one. Setting it after that push would change this frame instead.
        keys.keyNow[scan::W] = c.prev;
        KeySnapshot next{};
        next[scan::W] = c.now;
        keys.push(next);  // this frame's snapshot; the old one moves back
        EXPECT_EQ(keys.code(scan::W), c.code);
        EXPECT_EQ(keys.held(scan::W), c.held);
        EXPECT_EQ(keys.notHeld(scan::W), c.notHeld);
        EXPECT_EQ(keys.justPressed(scan::W), c.justPressed);
    }
}

}  // namespace
