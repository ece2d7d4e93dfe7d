// A whole match played by a key script in a headless run of the real binary.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/test_support.h"

namespace {

using testsupport::runGame;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

// Red shoots, then blue, then both at once, then nobody until the clock runs
// out (an even time-up at home), both again, and red takes the final round.
const char* const fullMatchScript =
    "5 W down\n7 W up\n"
    "196 W down\n198 W up\n"
    "524 UP down\n526 UP up\n"
    "852 W down\n852 UP down\n854 W up\n854 UP up\n"
    "3221 W down\n3221 UP down\n3223 W up\n3223 UP up\n"
    "3669 W down\n3671 W up\n"
    "4076 ESCAPE down\n";

// The lines of `trace` whose event is one of those given.
std::string linesOf(const std::string& trace, std::initializer_list<std::string> events) {
    std::istringstream in(trace);
    std::string line, kept;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string frame, event, first;
        fields >> frame >> event >> first;
        for (const std::string& e : events) {
            if (e == event || e == event + " " + first) kept += line + "\n";
        }
    }
    return kept;
}

TEST(MatchRun, FullMatchReachesTheResultAndReturnsToTheTitle) {
    ScopedWorkDir dir;
    writeFile("match.keys", fullMatchScript);
    const auto run =
        runGame("--headless --trace --seed 7 --input " + (dir.path() / "match.keys").string(), testsupport::assetDir());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(linesOf(run.out, {"phase", "scene", "music stop", "exit"}),
              "5 phase Intro round 1 red 0 blue 0 time 1500\n"
              "5 scene battle\n"
              "186 phase Fight round 1 red 0 blue 0 time 1500\n"
              "213 phase KO round 1 red 1 blue 0 time 1473\n"
              "333 phase Intro round 2 red 1 blue 0 time 1500\n"
              "514 phase Fight round 2 red 1 blue 0 time 1500\n"
              "541 phase KO round 2 red 1 blue 1 time 1473\n"
              "661 phase Intro round 3 red 1 blue 1 time 1500\n"
              "842 phase Fight round 3 red 1 blue 1 time 1500\n"
              "869 phase DoubleKO round 3 red 2 blue 2 time 1473\n"
              "1109 phase Intro round 4 red 2 blue 2 time 1500\n"
              "1290 phase Fight round 4 red 2 blue 2 time 1500\n"
              "2790 phase TimeUp round 4 red 3 blue 3 time 0\n"
              "3030 phase Intro round 5 red 3 blue 3 time 1500\n"
              "3211 phase Fight round 5 red 3 blue 3 time 1500\n"
              "3238 phase DoubleKO round 5 red 4 blue 4 time 1473\n"
              "3478 phase Intro round 6 red 4 blue 4 time 1500\n"
              "3659 phase Fight round 6 red 4 blue 4 time 1500\n"
              "3686 phase KO round 6 red 5 blue 4 time 1473\n"
              "3806 phase MatchOver round 6 red 5 blue 4 time 1473\n"
              "4046 scene title\n"
              "4046 music stop\n"
              "4076 exit 0\n");
    // The announcer's voices: each round's number (the sixth is the final
    // round at four wins each), "fight", the results and red's win.
    EXPECT_EQ(linesOf(run.out, {"sound 0", "sound 1", "sound 2", "sound 3", "sound 4", "sound 5", "sound 9", "sound 10",
                                "sound 11", "sound 12", "sound 14", "sound 15"}),
              "6 sound 1\n146 sound 11\n213 sound 12\n"
              "334 sound 2\n474 sound 11\n541 sound 12\n"
              "662 sound 3\n802 sound 11\n869 sound 10\n"
              "1110 sound 4\n1250 sound 11\n2790 sound 15\n"
              "3031 sound 5\n3171 sound 11\n3238 sound 10\n"
              "3479 sound 0\n3619 sound 11\n3686 sound 12\n"
              "3806 sound 14\n");
}

// Loading the game of up to eight frames ago after every frame and running
// those frames again leaves the trace of the first run as it was.
TEST(MatchRun, RollbackSelfTestLeavesTheTraceAlone) {
    ScopedWorkDir dir;
    writeFile("match.keys", fullMatchScript);
    const std::string args = "--headless --trace --seed 7 --input " + (dir.path() / "match.keys").string();
    const auto plain = runGame(args, testsupport::assetDir());
    for (const char* depth : {"1", "8"}) {
        const auto tested = runGame(args + " --synctest " + depth, testsupport::assetDir());
        EXPECT_EQ(tested.exitCode, 0) << tested.err;
        EXPECT_EQ(tested.err, "");
        EXPECT_EQ(tested.out, plain.out) << "depth " << depth;
    }
}

}  // namespace
