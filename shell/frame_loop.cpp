#include "shell/frame_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "match/battle_screen.h"
#include "match/referee.h"
#include "platform/platform.h"
#include "shell/assets.h"
#include "shell/frame_stats.h"
#include "shell/keys.h"
#include "shell/pacing.h"
#include "shell/random.h"
#include "shell/scene.h"
#include "shell/title.h"
#include "shell/trace.h"

int32_t scene = 0;
uint32_t frameCount = 0;

namespace {

void battleStep() {
    updateBattle();
    drawBackdrop();
    drawBattle();
}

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
            if (!options_.headless)
                std::fprintf(stderr, "hollowdrawn: no display could be opened (%s); --headless runs without one\n",
                             platform::lastError());
            recorder_.close();
            return finish(0, -1);
        }

        std::memset(keyNow, 0, sizeof keyNow);
        std::memset(keyPrev, 0, sizeof keyPrev);
        if (options_.seed) setStartupSeed(*options_.seed);
        initGame();
        int64_t frameStart = platform::clockMicros();
        if (options_.stats) stats_.frameStarted(frameStart);
        uint32_t lastFrame = frameCount;
        uint32_t framesRun = 0;
        bool running = platform::pumpMessages() != -1;

        while (running) {
            const uint32_t frame = frameCount;
            lastFrame = frame;
            trace::setFrame(frame);

            std::memcpy(keyPrev, keyNow, sizeof keyNow);
            platform::readKeys(keyNow);
            script_.apply(frame, keyNow);
            recorder_.record(frame, keyNow);
            if (keyCode(scan::Escape) != 0) break;

            if (scene == 0) {
                titleStep();
            } else {
                battleStep();
            }
            platform::present();
            if (options_.stats) stats_.framePresented();
            saveScreenshots(frame);
            ++frameCount;

            frameStart = paceFrame(platformPacingClock(), frameStart);
            if (options_.stats) stats_.frameStarted(frameStart);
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
        return finish(lastFrame, outputFailed_ ? 1 : 0);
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
