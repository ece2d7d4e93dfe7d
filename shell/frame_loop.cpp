#include "compose/compose.h"
#include "shell/frame_loop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

#include "game/advance.h"
#include "platform/platform.h"
#include "rollback/synctest.h"
#include "shell/assets.h"
#include "shell/computer_seat.h"
#include "shell/exit_codes.h"
#include "shell/pacing.h"
#include "shell/player_input.h"
#include "shell/replay_shelf.h"
#include "shell/title_menu.h"
#include "shell/run_context.h"
#include "shell/settings.h"
#include "screen/frame.h"
#include "screen/menu.h"
#include "shell/trace.h"

namespace {

// How long a notice stays under the title.
constexpr uint32_t noticeFrames = 300;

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

}  // namespace

namespace {

// The keys of `input` as the game reads them.
KeySnapshot gameKeys(const PlayerInput& input, const KeyBindings& bindings) {
    KeySnapshot keys = bindings.translate(input.keyboard);
    for (size_t k = 0; k < keys.size(); ++k) keys[k] |= input.padKeys[k];
    return keys;
}

// What the menu starts reaches the game as a press of red's shoot key, the
// way a person starts a match, so the record replays it.
constexpr int startKey = scan::W;

}  // namespace

KeySnapshot RunContext::readBoundKeys() const { return gameKeys(PlayerInput::read(), settings.keys()); }

bool RunContext::wantsScreenshot(uint32_t frame) const {
    for (const ScreenshotRequest& shot : options.screenshots) {
        if (shot.frame == frame) return true;
    }
    return false;
}

void RunContext::saveScreenshots(uint32_t frame, bool drawn) {
    for (const ScreenshotRequest& shot : options.screenshots) {
        if (shot.frame != frame) continue;
        const bool saved = drawn ? compose::saveFrameBuffer(shot.path.c_str())
                                 : compose::savePresentedFrame(shot.path.c_str());
        if (!saved) {
            std::fprintf(stderr, "hollowdrawn: --screenshot: %s: %s\n", shot.path.c_str(), platform::lastError());
            outputFailed = true;
        }
    }
}

int playLocal(RunContext& run, uint32_t seed, const std::string& notice) {
    const Options& options = run.options;
    GameState game = newGame(seed, bgmCount());
    ComputerSeat computer(options, seed, run.settings);
    run.replays.begin(game, localSeats(computer.side(), computer));
    std::optional<TitleMenu> menu;
    if (!options.headless) {
        menu.emplace(run.settings, computer);
        menu->replayFolder = replay::folder();
    }
    HeldBack heldBack;
    std::optional<SyncTest> syncTest;
    if (options.synctest) syncTest.emplace(*options.synctest);
    Effects effects;
    int64_t frameStart = platform::clockMicros();
    if (options.stats) run.stats.frameStarted(frameStart);
    uint32_t framesRun = 0;
    uint32_t ticks = 0;  // frames shown, --frames or not
    bool running = platform::pumpMessages() != -1;
    run.playerLeft = true;

    const bool kept = !run.startedAfresh;
    while (running) {
        const uint32_t frame = game.frameCount;
        if (kept) {
            run.lastFrame = frame;
            trace::setFrame(frame);
        }

        PlayerInput input = PlayerInput::read();
        MenuRequest request;
        const bool menuWasOpen = menu && menu->isOpen();
        if (menu && game.scene == Scene::Title) request = menu->step(input);
        // Keys down as the game on this keyboard begins (the Escape that left
        // an online match) wait to be let go, as the menu's keys do.
        heldBack.apply(ticks == 0 || menuWasOpen || (menu && menu->isOpen()), input);
        KeySnapshot keys = gameKeys(input, run.settings.keys());
        if (kept) run.script.apply(frame, keys.data());
        if (request.kind == MenuRequest::Kind::PlayTwo) computer.vacate();
        if (request.kind == MenuRequest::Kind::PlayComputer) computer.seat(request.cpuSide, request.cpuLevel);
        if (request.kind == MenuRequest::Kind::PlayTwo || request.kind == MenuRequest::Kind::PlayComputer) {
            run.replays.reseat(localSeats(computer.side(), computer));
            keys[startKey] = 1;
        }
        if (request.kind == MenuRequest::Kind::Host || request.kind == MenuRequest::Kind::Join ||
            request.kind == MenuRequest::Kind::Watch || request.kind == MenuRequest::Kind::Replay) {
            run.menuRequest = request;
            run.playerLeft = false;
            break;
        }
        if (request.kind == MenuRequest::Kind::Quit) break;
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
        compose::beginFrame();
        drawFrame(game, scene, frame);
        const bool noticeShown = ticks < noticeFrames && !notice.empty();
        if (scene == Scene::Title && menu && menu->isOpen()) {
            drawMenu(menu->view(), frame);
        } else if (scene == Scene::Title) {
            computer.drawTitleLine();
            if (menu && !noticeShown) drawBandLines(menu->titleHints(), noticeColour);
        }
        if (noticeShown && !(menu && menu->isOpen())) drawBandLines({notice}, noticeColour);
        compose::composeFrame();
        // Headless, nothing but a screenshot looks at a presented frame.
        if (!platform::isHeadless() || (kept && run.wantsScreenshot(frame))) compose::present();
        if (options.stats) run.stats.framePresented();
        if (kept) run.saveScreenshots(frame);

        frameStart = paceFrame(platformPacingClock(), frameStart);
        if (options.stats) run.stats.frameStarted(frameStart);
        if (platform::pumpMessages() == -1) break;
        ++ticks;
        if (options.frames && ++framesRun >= *options.frames) break;
    }
    return 0;
}

namespace {

// The menu's online match (or one to watch) in place of the command line's:
// its own switch, and the input delay of the settings unless that is left
// to the game.
void takeOnlineRequest(Options& options, const MenuRequest& request, const Settings& settings) {
    options.hostPort.reset();
    options.joinHost.clear();
    options.joinCode.clear();
    options.watchHost.clear();
    options.watchPort = 0;
    options.watchCode.clear();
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
std::string replayFromMenu(RunContext& run, Options& options, const std::string& path) {
    replay::Replay saved;
    std::string problem;
    std::string notice;
    if (!replay::readFile(path, saved, problem)) {
        std::fprintf(stderr, "hollowdrawn: %s\n", problem.c_str());
        notice = "THAT REPLAY DOES NOT READ";
    } else {
        options.replay = std::move(saved);
        options.replayPath = path;
        std::vector<ScreenshotRequest> screenshots = std::exchange(options.screenshots, {});
        {
            const OthersFrames notOurs(run);
            if (playReplay(run) != exitcode::ok) notice = "THAT REPLAY PLAYS OUT OTHERWISE THAN IT WAS SAVED";
        }
        options.screenshots = std::move(screenshots);
        options.replay.reset();
        options.replayPath.clear();
        Effects quiet;
        quiet.musicStop();
        playEffects(quiet);
    }
    return notice;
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
    while (code == exitcode::ok && run.menuRequest) {
        const MenuRequest request = *std::exchange(run.menuRequest, std::nullopt);
        run.playerLeft = false;
        std::string notice;
        if (request.kind == MenuRequest::Kind::Replay) {
            notice = replayFromMenu(run, options, request.replayPath);
        } else {
            takeOnlineRequest(options, request, run.settings.values());
            // Its frames count from 0 again: a record of them would not replay
            // after the ones kept so far.
            if (!run.recorder.close()) run.outputFailed = true;
            if (options.watching()) {
                const OthersFrames notOurs(run);
                code = playWatch(run);
            } else {
                code = playOnline(run);
            }
        }
        // Leaving what the menu started goes back to the title.
        if (code == exitcode::ok && !run.playerLeft && !run.menuRequest && platform::pumpMessages() != -1) {
            run.startedAfresh = true;
            code = playLocal(run, static_cast<uint32_t>(std::time(nullptr)), notice);
        }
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
