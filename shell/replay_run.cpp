// The frame loop of a replay (--replay). Headless, it plays the match through
// at its own pace and prints its trace; in a window, the viewer steers it.
#include <cstdio>

#include "compose/compose.h"
#include "media/assets.h"
#include "platform/platform.h"
#include "replay/replay_player.h"
#include "replay/replay_viewer.h"
#include "screen/frame.h"
#include "screen/replay_band.h"
#include "shell/exit_codes.h"
#include "shell/frame_loop.h"
#include "shell/run_context.h"

namespace {

class ReplayLoop : public LoopMode {
public:
    ReplayLoop(RunContext& run, const play::Replay& replay)
        : run_(run), replay_(replay), player_(replay.saved), viewer_(player_) {
        pumpsFirst = true;
        ticksAreFrames = true;
    }

    // The viewer's keys and the frames they call for; false: leave.
    bool tick(uint32_t) override {
        KeySnapshot keys{};
        platform::readKeys(keys.data());
        if (!viewer_.tick(keys, toPlay_)) return false;
        playEffects(toPlay_);
        run_.lastFrame = player_.shownFrame();
        return true;
    }

    // A headless replay is done at its end.
    bool show(uint32_t tick) override {
        drawFrame(player_.game(), player_.shownScene(), player_.shownFrame());
        drawReplayBand(viewer_.band());
        compose::present();
        if (run_.options.stats) run_.stats.framePresented();
        run_.saveScreenshots(tick);
        if (player_.atEnd() && !endChecked_) {
            endChecked_ = true;
            if (!player_.endMatches()) {
                std::fprintf(
                    stderr,
                    "hollowdrawn: --replay: %s: the match plays out otherwise than it was saved (by version %s)\n",
                    replay_.path.c_str(), replay_.saved.header.gameVersion.c_str());
                code_ = exitcode::outOfStep;
            }
        }
        return !(run_.options.headless && player_.atEnd());
    }

    int code() const { return code_; }

private:
    RunContext& run_;
    const play::Replay& replay_;
    ReplayPlayer player_;
    ReplayViewer viewer_;
    Effects toPlay_;
    bool endChecked_ = false;
    int code_ = exitcode::ok;
};

}  // namespace

Outcome playReplay(RunContext& run) {
    ReplayLoop loop(run, std::get<play::Replay>(run.options.mode));
    runFrameLoop(run, loop);
    return Outcome::leave(loop.code());
}
