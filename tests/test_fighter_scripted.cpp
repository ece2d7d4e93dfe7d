// A whole headless run: red walks up to the flag's neighbour one queued step
// after another and shoots blue down from there.
#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.h"

using testsupport::runGame;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

TEST(FighterScriptedRun, RedWalksToTheMiddleAndShootsBlue) {
    ScopedWorkDir dir;
    // The match starts on frame 3; the fight begins with frame 184's update.
    // Each later D press lands in the running step's queue window.
    writeFile("walk.keys",
              "3 W down\n4 W up\n"
              "190 D down\n191 D up\n"
              "215 D down\n216 D up\n"
              "245 D down\n246 D up\n"
              "275 D down\n276 D up\n"
              "305 D down\n306 D up\n"
              "345 W down\n346 W up\n");
    const auto run = runGame("--headless --trace --seed 1 --frames 380 --input " + (dir.path() / "walk.keys").string(),
                             testsupport::assetDir());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // In this order, each a whole line.
    const char* const expected[] = {
        "190 action red Step cell 0\n",
        "191 sound 21\n",
        "220 action red Step cell 1\n",
        "250 action red Step cell 2\n",
        "280 action red Step cell 3\n",
        "310 action red Step cell 4\n",
        "340 action red Rise cell 5\n",
        "345 action red Shot cell 5\n",
        "351 fire red cell 5 height 86 ammo 4\n351 sound 20\n",
        "357 hit blue cell 12\n",
        "357 action blue StandDown cell 12\n",
    };
    size_t at = 0;
    for (const char* line : expected) {
        const size_t found = run.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << run.out;
        ASSERT_TRUE(found == 0 || run.out[found - 1] == '\n') << line;
        at = found + 1;
    }
    EXPECT_EQ(run.out.find(" hit "), run.out.rfind(" hit ")) << "one hit only";
}
