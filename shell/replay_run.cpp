// The frame loop of a replay (--replay). Headless, it plays the match through
// at its own pace and prints its trace; in a window, the viewer steers it.
#include <cstdio>

#include "compose/compose.h"
#include "platform/platform.h"
#include "screen/frame.h"
#include "screen/replay_band.h"
#include "shell/assets.h"
#include "shell/exit_codes.h"
#include "shell/pacing.h"
#include "shell/replay_player.h"
#include "shell/replay_viewer.h"
#include "shell/run_context.h"

int playReplay(RunContext& run) {
    const Options& options = run.options;
    const replay::Replay& saved = *options.replay;
    ReplayPlayer player(saved);
    ReplayViewer viewer(player);
    Effects toPlay;
    int64_t frameStart = platform::clockMicros();
    if (options.stats) run.stats.frameStarted(frameStart);
    uint32_t ticks = 0;
    bool endChecked = false;
    int code = exitcode::ok;
    bool running = platform::pumpMessages() != -1;
    while (running) {
        KeySnapshot keys{};
        platform::readKeys(keys.data());
        if (!viewer.tick(keys, toPlay)) break;
        playEffects(toPlay);
        run.lastFrame = player.shownFrame();
        drawFrame(player.game(), player.shownScene(), player.shownFrame());
        drawReplayBand(viewer.band());
        compose::present();
        if (options.stats) run.stats.framePresented();
        run.saveScreenshots(ticks);

        if (player.atEnd() && !endChecked) {
            endChecked = true;
            if (!player.endMatches()) {
                std::fprintf(stderr, "hollowdrawn: --replay: %s: the match plays out otherwise than it was saved (by version %s)\n",
                             options.replayPath.c_str(), saved.header.gameVersion.c_str());
                code = exitcode::outOfStep;
            }
        }
        if (options.headless && player.atEnd()) break;
        frameStart = paceFrame(platformPacingClock(), frameStart);
        if (options.stats) run.stats.frameStarted(frameStart);
        if (platform::pumpMessages() == -1) break;
        ++ticks;
        if (options.frames && ticks >= *options.frames) break;
    }
    return code;
}
