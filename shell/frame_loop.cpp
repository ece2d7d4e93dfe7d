#include "shell/frame_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "game/advance.h"
#include "platform/platform.h"
#include "rollback/synctest.h"
#include "shell/assets.h"
#include "shell/computer_seat.h"
#include "shell/exit_codes.h"
#include "shell/pacing.h"
#include "shell/replay_shelf.h"
#include "shell/run_context.h"
#include "shell/settings.h"
#include "screen/frame.h"
#include "shell/trace.h"

namespace {

// How long a notice stays under the title.
constexpr uint32_t noticeFrames = 300;

// Windowed runs keep their matches, as many as the settings file says.
void keepReplays(RunContext& run) {
    if (run.options.headless) return;
    int kept = defaultReplaysKept;
    const std::string path = settingsPath();
    if (!path.empty()) {
        std::string problem;
        const Settings settings = loadSettings(path, problem);
        // With --cpu the computer's seat reads the file too, and says what is wrong with it.
        if (!problem.empty() && !run.options.cpuSide) std::fprintf(stderr, "%s\n", problem.c_str());
        if (settings.replaysKept) kept = *settings.replaysKept;
    }
    run.replays.keepIn(replay::folder(), kept);
}

int finish(uint32_t frame, int code) {
    trace::setFrame(frame);
    trace::line("exit %d", code);
    std::fflush(stdout);
    return code;
}

}  // namespace

KeySnapshot RunContext::readKeys(uint32_t frame) {
    KeySnapshot keys{};
    platform::readKeys(keys.data());
    script.apply(frame, keys.data());
    return keys;
}

bool RunContext::wantsScreenshot(uint32_t frame) const {
    for (const ScreenshotRequest& shot : options.screenshots) {
        if (shot.frame == frame) return true;
    }
    return false;
}

void RunContext::saveScreenshots(uint32_t frame, bool drawn) {
    for (const ScreenshotRequest& shot : options.screenshots) {
        if (shot.frame != frame) continue;
        const bool saved = drawn ? platform::saveFrameBuffer(shot.path.c_str())
                                 : platform::savePresentedFrame(shot.path.c_str());
        if (!saved) {
            std::fprintf(stderr, "hollowdrawn: --screenshot: %s: %s\n", shot.path.c_str(), platform::lastError());
            outputFailed = true;
        }
    }
}

int playLocal(RunContext& run, uint32_t seed, const std::string& notice) {
    const Options& options = run.options;
    GameState game = newGame(seed, bgmCount());
    ComputerSeat computer(options, seed);
    run.replays.begin(game, localSeats(options.cpuSide, computer));
    std::optional<SyncTest> syncTest;
    if (options.synctest) syncTest.emplace(*options.synctest);
    Effects effects;
    int64_t frameStart = platform::clockMicros();
    if (options.stats) run.stats.frameStarted(frameStart);
    uint32_t framesRun = 0;
    bool running = platform::pumpMessages() != -1;

    const bool kept = !run.afterOnline;
    while (running) {
        const uint32_t frame = game.frameCount;
        if (kept) {
            run.lastFrame = frame;
            trace::setFrame(frame);
        }

        KeySnapshot keys{};
        if (kept) {
            keys = run.readKeys(frame);
        } else {
            platform::readKeys(keys.data());
        }
        computer.play(game, keys);
        if (kept) run.recorder.record(frame, keys.data());
        // Escape down now or in the previous frame; the first frame with it down ends the run.
        if (keys[scan::Escape] != 0 || game.keys.keyNow[scan::Escape] != 0) break;

        const Scene scene = game.scene;
        std::string mismatch;
        if (syncTest && !syncTest->run(game, keys, effects, mismatch)) {
            trace::effects(effects, computer.traceLine());
            std::fprintf(stderr, "hollowdrawn: --synctest: %s\n", mismatch.c_str());
            return exitcode::outOfStep;
        }
        if (!syncTest) advance(game, keys, effects);
        if (kept) trace::effects(effects, computer.traceLine());
        run.replays.frameRun(keys, effects, game);
        playEffects(effects);
        platform::beginFrame();
        drawFrame(game, scene, frame);
        if (scene == Scene::Title) computer.drawTitleLine();
        if (framesRun < noticeFrames && !notice.empty()) drawBandLines({notice}, noticeColour);
        platform::composeFrame();
        // Headless, nothing but a screenshot looks at a presented frame.
        if (!platform::isHeadless() || (kept && run.wantsScreenshot(frame))) platform::present();
        if (options.stats) run.stats.framePresented();
        if (kept) run.saveScreenshots(frame);

        frameStart = paceFrame(platformPacingClock(), frameStart);
        if (options.stats) run.stats.frameStarted(frameStart);
        if (platform::pumpMessages() == -1) break;
        if (options.frames && ++framesRun >= *options.frames) break;
    }
    return 0;
}

int runGame(const Options& options) {
    static char traceBuffer[1 << 16];
    std::setvbuf(stdout, traceBuffer, _IOFBF, sizeof traceBuffer);
    trace::enable(options.trace);
    RunContext run(options);
    if (!options.recordPath.empty() && !run.recorder.open(options.recordPath)) {
        std::fprintf(stderr, "hollowdrawn: --record: %s: %s\n", options.recordPath.c_str(), std::strerror(errno));
        return exitcode::badArguments;
    }
    platform::InitOptions init;
    init.windowed = options.windowed;
    init.headless = options.headless;
    if (platform::init(init) != 0) {
        if (!options.headless) {
            std::fprintf(stderr, "hollowdrawn: no display could be opened (%s); --headless runs without one\n",
                         platform::lastError());
        }
        run.recorder.close();
        return finish(0, exitcode::noPlatform);
    }

    initGame();
    int code = 0;
    if (!options.replay) keepReplays(run);
    if (options.replay) {
        code = playReplay(run);
    } else if (options.watching()) {
        code = playWatch(run);
    } else if (options.online()) {
        code = playOnline(run);
    } else {
        code = playLocal(run, options.seed ? *options.seed : static_cast<uint32_t>(std::time(nullptr)));
    }
    run.replays.finish();
    releaseGame();
    platform::end();
    if (!run.recorder.close()) {
        std::fprintf(stderr, "hollowdrawn: --record: %s: could not write the file\n", options.recordPath.c_str());
        run.outputFailed = true;
    }
    if (options.stats) std::fprintf(stderr, "%s\n", run.stats.summary().c_str());
    if (code == exitcode::ok && run.outputFailed) code = exitcode::failed;
    return finish(run.lastFrame, code);
}
