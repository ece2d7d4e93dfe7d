#include "shell/run_game.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "media/assets.h"
#include "platform/platform.h"
#include "replay/replay_shelf.h"
#include "settings/settings.h"
#include "shell/exit_codes.h"
#include "shell/run_context.h"
#include "trace/trace.h"

namespace {

// Windowed runs keep their matches, as many as the settings say.
void keepReplays(RunContext& run) {
    if (run.options.headless) return;
    run.replays.keepIn(replay::folder(), run.settings.values().replaysKept.value_or(defaultReplaysKept));
}

int finish(uint32_t frame, int code) {
    trace::setFrame(frame);
    trace::line("exit %d", code);
    std::fflush(stdout);
    return code;
}

uint32_t clockSeed() { return static_cast<uint32_t>(std::time(nullptr)); }

// The menu's online match (or one to watch) in place of the command line's:
// its own switch, and the input delay of the settings unless that is left
// to the game.
void takeOnlineRequest(Options& options, const MenuRequest& request, const Settings& settings) {
    options.mode = play::Local{};
    options.modeSwitches = 0;
    options.cpuSide.reset();
    options.cpuLevel.reset();
    std::string error;  // the menu has read the address as the switch reads it
    if (request.kind == MenuRequest::Kind::Host) {
        applySwitch(options, "--host", std::nullopt, error);
    } else if (request.kind == MenuRequest::Kind::Watch) {
        applySwitch(options, "--watch", request.address, error);
        return;
    } else {
        applySwitch(options, "--join", request.address, error);
    }
    if (settings.onlineDelay != autoDelay) options.delay = settings.onlineDelay;
}

// While the menu's replay or someone else's match plays, its frames are not
// this run's: they are not traced, and the exit line keeps the run's last
// frame.
class OthersFrames {
public:
    explicit OthersFrames(RunContext& run) : run_(run), tracing_(trace::enabled()), lastFrame_(run.lastFrame) {
        trace::enable(false);
    }
    ~OthersFrames() {
        trace::enable(tracing_);
        run_.lastFrame = lastFrame_;
    }
    OthersFrames(const OthersFrames&) = delete;
    OthersFrames& operator=(const OthersFrames&) = delete;

private:
    RunContext& run_;
    bool tracing_;
    uint32_t lastFrame_;
};

// A replay chosen on the REPLAYS page, played in the window; what went
// wrong is told on the title that follows (and on stderr). Nor is it
// photographed.
Outcome replayFromMenu(RunContext& run, Options& options, const std::string& path) {
    replay::Replay saved;
    std::string problem;
    if (!replay::readFile(path, saved, problem)) {
        std::fprintf(stderr, "hollowdrawn: %s\n", problem.c_str());
        return Outcome::leave(exitcode::ok, "THAT REPLAY DOES NOT READ");
    }
    std::string notice;
    const PlayMode local = std::exchange(options.mode, play::Replay{std::move(saved), path});
    std::vector<ScreenshotRequest> screenshots = std::exchange(options.screenshots, {});
    {
        const OthersFrames notOurs(run);
        if (playReplay(run).code != exitcode::ok) notice = "THAT REPLAY PLAYS OUT OTHERWISE THAN IT WAS SAVED";
    }
    options.screenshots = std::move(screenshots);
    options.mode = local;
    Effects quiet;
    quiet.musicStop();
    playEffects(quiet);
    return Outcome::leave(exitcode::ok, notice);
}

// What the menu asked for: a replay, or a match online or to watch.
Outcome playRequest(RunContext& run, Options& options, const MenuRequest& request) {
    if (request.kind == MenuRequest::Kind::Replay) return replayFromMenu(run, options, request.replayPath);
    takeOnlineRequest(options, request, run.settings.values());
    // Its frames count from 0 again: a record of them would not replay
    // after the ones kept so far.
    if (!run.recorder.close()) run.outputFailed = true;
    if (options.watching()) {
        const OthersFrames notOurs(run);
        return playWatch(run);
    }
    return playOnline(run);
}

// The way of playing the command line asks for.
Outcome playFirst(RunContext& run, const Options& options) {
    if (options.plays<play::Replay>()) return playReplay(run);
    if (options.watching()) return playWatch(run);
    if (options.online()) return playOnline(run);
    return playLocal(run, options.seed ? *options.seed : clockSeed());
}

// The one place that decides what follows each way of playing: the menu's
// request, or in a window the title (after what the menu started, or with
// the reason a match ended), else the end of the run.
int playAll(RunContext& run, Options& options) {
    Outcome outcome = playFirst(run, options);
    bool played = outcome.played;
    bool fromMenu = false;
    while (outcome.code == exitcode::ok) {
        if (outcome.next == Outcome::Next::Menu) {
            outcome = playRequest(run, options, outcome.request);
            fromMenu = true;
        } else if (outcome.next == Outcome::Next::Title || (fromMenu && platform::pumpMessages() != -1)) {
            // After a game, the title's frames are not the run's first.
            run.startedAfresh = played;
            outcome = playLocal(run, outcome.seed ? *outcome.seed : clockSeed(), outcome.notice);
            fromMenu = false;
        } else {
            break;
        }
        played = played || outcome.played;
    }
    return outcome.code;
}

// The windowed run's settings that the platform carries out.
void applySettings(SettingsStore& settings) {
    settings.resolveKeys();
    platform::setMusicVolume(settings.values().musicVolume);
    platform::setEffectsVolume(settings.values().effectsVolume);
}

}  // namespace

int runGame(const Options& given) {
    static char traceBuffer[1 << 16];
    std::setvbuf(stdout, traceBuffer, _IOFBF, sizeof traceBuffer);
    trace::enable(given.trace);
    // The menu can turn this run into an online one; run.options follows.
    Options options = given;
    RunContext run(options);
    if (!options.recordPath.empty() && !run.recorder.open(options.recordPath)) {
        std::fprintf(stderr, "hollowdrawn: --record: %s: %s\n", options.recordPath.c_str(), std::strerror(errno));
        return exitcode::badArguments;
    }
    platform::InitOptions init;
    // -window wins over the settings for its start.
    init.windowed = options.windowed || !run.settings.values().fullScreen;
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
    if (!options.headless) applySettings(run.settings);
    if (!options.plays<play::Replay>()) keepReplays(run);
    int code = playAll(run, options);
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
