#include "shell/frame_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "game/advance.h"
#include "platform/platform.h"
#include "rollback/synctest.h"
#include "shell/assets.h"
#include "shell/computer_seat.h"
#include "shell/frame_stats.h"
#include "shell/pacing.h"
#include "shell/screen.h"
#include "shell/trace.h"

namespace {

// Exit code of a run whose rollback self-test found a difference.
constexpr int syncTestFailed = 3;

class FrameLoop {
public:
    explicit FrameLoop(const Options& options) : options_(options), script_(options.input ? &*options.input : nullptr) {}

    int run() {
        if (!options_.recordPath.empty() && !recorder_.open(options_.recordPath)) {
            std::fprintf(stderr, "hollowdrawn: --record: %s: %s\n", options_.recordPath.c_str(), std::strerror(errno));
            return 2;
        }
        platform::InitOptions init;
        init.windowed = options_.windowed;
        init.headless = options_.headless;
        if (platform::init(init) != 0) {
            recorder_.close();
            return finish(0, -1);
        }

        initGame();
        const uint32_t seed = options_.seed ? *options_.seed : static_cast<uint32_t>(std::time(nullptr));
        GameState game = newGame(seed, bgmCount);
        ComputerSeat computer(options_, seed);
        std::optional<SyncTest> syncTest;
        if (options_.synctest) syncTest.emplace(*options_.synctest);
        Effects effects;
        int exitCode = 0;

        int64_t frameStart = platform::clockMicros();
        if (options_.stats) stats_.frameStarted();
        uint32_t lastFrame = game.frameCount;
        uint32_t framesRun = 0;
        bool running = platform::pumpMessages() != -1;

        while (running) {
            const uint32_t frame = game.frameCount;
            lastFrame = frame;
            trace::setFrame(frame);

            KeySnapshot keys{};
            platform::readKeys(keys.data());
            script_.apply(frame, keys.data());
            computer.play(game, keys);
            recorder_.record(frame, keys.data());
            // Escape down now or in the previous frame; the first frame with it down ends the run.
            if (keys[scan::Escape] != 0 || game.keys.keyNow[scan::Escape] != 0) break;

            const int32_t scene = game.scene;
            std::string mismatch;
            if (syncTest) {
                if (!syncTest->run(game, keys, effects, mismatch)) exitCode = syncTestFailed;
            } else {
                advance(game, keys, effects);
            }
            trace::effects(effects);
            if (exitCode == syncTestFailed) {
                std::fprintf(stderr, "hollowdrawn: --synctest: %s\n", mismatch.c_str());
                break;
            }
            playEffects(effects);
            drawFrame(game, scene, frame);
            if (scene == 0) computer.drawTitleLine();
            platform::present();
            if (options_.stats) stats_.framePresented();
            saveScreenshots(frame);

            frameStart = paceFrame(platformPacingClock(), frameStart);
            if (options_.stats) stats_.frameStarted();
            if (platform::pumpMessages() == -1) break;
            if (options_.frames && ++framesRun >= *options_.frames) break;
        }

        releaseGame();
        platform::end();
        if (!recorder_.close()) {
            std::fprintf(stderr, "hollowdrawn: --record: %s: could not write the file\n", options_.recordPath.c_str());
            outputFailed_ = true;
        }
        if (options_.stats) std::fprintf(stderr, "%s\n", stats_.summary().c_str());
        if (exitCode == 0 && outputFailed_) exitCode = 1;
        return finish(lastFrame, exitCode);
    }

private:
    void saveScreenshots(uint32_t frame) {
        for (const ScreenshotRequest& shot : options_.screenshots) {
            if (shot.frame != frame) continue;
            if (!platform::savePresentedFrame(shot.path.c_str())) {
                std::fprintf(stderr, "hollowdrawn: --screenshot: %s: %s\n", shot.path.c_str(), platform::lastError());
                outputFailed_ = true;
            }
        }
    }

    static int finish(uint32_t frame, int code) {
        trace::setFrame(frame);
        trace::line("exit %d", code);
        std::fflush(stdout);
        return code;
    }

    const Options& options_;
    KeyScriptPlayer script_;
    KeyScriptRecorder recorder_;
    FrameStats stats_;
    bool outputFailed_ = false;
};

}  // namespace

int runGame(const Options& options) {
    static char traceBuffer[1 << 16];
    std::setvbuf(stdout, traceBuffer, _IOFBF, sizeof traceBuffer);
    trace::enable(options.trace);
    FrameLoop loop(options);
    return loop.run();
}
