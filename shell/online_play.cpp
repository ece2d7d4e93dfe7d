// The frame loop of an online match. Each tick: what arrived from the other
// machine (and the frames it proves wrongly predicted, run again), this
// side's input and the next frame, the frames now decided by both sides'
// inputs (traced, recorded, screenshot), this side's inputs sent, then the
// picture and the wait. Waiting and connecting are not frames of the game.
#include <cstdio>
#include <ctime>
#include <string>

#include "online/online_match.h"
#include "platform/platform.h"
#include "shell/assets.h"
#include "shell/exit_codes.h"
#include "shell/pacing.h"
#include "shell/run_context.h"
#include "screen/frame.h"
#include "shell/trace.h"

namespace {

constexpr uint32_t connectedNoticeTicks = 120;

// The band under the stage: what is happening, or how the connection fares.
std::vector<std::string> statusLines(const OnlineMatch& match, uint32_t playingTicks, int delay, uint32_t& colour) {
    colour = noticeColour;
    if (match.stage() != OnlineMatch::Stage::Playing) return {match.message(), "ESCAPE LEAVES"};
    const OnlineMatch::Figures f = match.figures();
    if (f.interruptedSecondsLeft > 0) {
        colour = warningColour;
        return {"CONNECTION INTERRUPTED", "GIVING UP IN " + std::to_string(f.interruptedSecondsLeft) + " S"};
    }
    if (playingTicks < connectedNoticeTicks) return {std::string("CONNECTED: YOU PLAY ") + sideTitle(match.localSide())};
    return {"PING " + std::to_string(f.roundTripMs) + " MS  ROLLBACK " + std::to_string(f.framesRunAgainLastSecond) +
            " F/S  DELAY " + std::to_string(delay)};
}

void printFigures(const OnlineMatch& match, double seconds) {
    const OnlineMatch::Figures f = match.figures();
    const RollbackSession* s = match.session();
    const RollbackSession::Counters c = s != nullptr ? s->counters() : RollbackSession::Counters{};
    const double per = seconds > 0 ? seconds : 1;
    std::fprintf(stderr,
                 "online: frames %llu rollbacks %llu frames_run_again %llu deepest %u mean_rtt_ms %u "
                 "sent_bytes_per_s %.0f received_bytes_per_s %.0f malformed %llu foreign %llu\n",
                 static_cast<unsigned long long>(c.framesRun), static_cast<unsigned long long>(c.rollbacks),
                 static_cast<unsigned long long>(c.framesRunAgain), c.deepest, f.meanRoundTripMs,
                 static_cast<double>(f.bytesSent) / per, static_cast<double>(f.bytesReceived) / per,
                 static_cast<unsigned long long>(f.malformed), static_cast<unsigned long long>(f.foreign));
}

}  // namespace

int playOnline(RunContext& run) {
    const Options& options = run.options;
    OnlineSettings settings;
    settings.hosting = options.hostPort.has_value();
    settings.hostName = options.joinHost;
    settings.port = settings.hosting ? *options.hostPort : options.joinPort;
    settings.delay = options.delay;
    settings.seed = options.seed ? *options.seed : static_cast<uint32_t>(std::time(nullptr));
    settings.musicTracks = bgmCount();
    settings.gameVersion = HOLLOWDRAWN_VERSION;
    const char* const switchName = settings.hosting ? "--host" : "--join";

    PacingClock& clock = realPacingClock();
    const auto nowMs = [&clock] { return clock.nowMicros() / 1000; };
    const int64_t startedMs = nowMs();
    OnlineMatch match(settings);
    std::string error;
    if (!match.start(nowMs(), error)) {
        std::fprintf(stderr, "hollowdrawn: %s: %s\n", switchName, error.c_str());
        if (options.headless) return exitcode::failed;
        return playLocal(run, settings.seed, error);
    }

    Effects toPlay;
    int64_t frameStart = clock.nowMicros();
    if (options.stats) run.stats.frameStarted(frameStart);
    uint32_t tick = 0;
    uint32_t playingTicks = 0;
    bool finished = false;
    while (!finished) {
        toPlay.clear();
        match.receive(nowMs(), toPlay);
        const RollbackSession* session = match.session();
        const bool playing = match.stage() == OnlineMatch::Stage::Playing;

        KeySnapshot keys = run.readBoundKeys();
        if (playing) run.script.apply(session->nextFrame(), keys.data());
        if (keys[scan::Escape] != 0) break;
        if (playing) match.step(eitherSideControls(keys), toPlay);
        playEffects(toPlay);

        RollbackSession::ConfirmedFrame c;
        while (!finished && match.nextConfirmed(c)) {
            run.lastFrame = c.frame;
            trace::setFrame(c.frame);
            trace::effects(*c.effects);
            run.recorder.record(c.frame, c.keys.data());
            if (c.frame == 0) run.replays.begin(*c.before, onlineSeats(match.localSide()));
            run.replays.frameRun(c.keys, *c.effects, *c.after);
            if (run.wantsScreenshot(c.frame)) {
                platform::beginFrame();
                drawFrame(*c.after, c.scene, c.frame);
                platform::composeFrame();
                run.saveScreenshots(c.frame, true);
            }
            finished = options.frames && c.frame + 1 >= *options.frames;
        }
        if (finished) break;
        match.sendInputs();

        if (match.stage() == OnlineMatch::Stage::Ended) {
            std::fprintf(stderr, "hollowdrawn: %s\n", match.message().c_str());
            if (options.stats) printFigures(match, static_cast<double>(nowMs() - startedMs) / 1000.0);
            if (options.headless) {
                if (match.ending() == OnlineMatch::Ending::Desync) return exitcode::outOfStep;
                return match.ending() == OnlineMatch::Ending::OpponentLeft ? exitcode::ok : exitcode::failed;
            }
            Effects quiet;
            quiet.musicStop();
            playEffects(quiet);
            run.afterOnline = true;
            return playLocal(run, static_cast<uint32_t>(std::time(nullptr)), match.message());
        }

        platform::beginFrame();
        if (session != nullptr && session->nextFrame() > 0) {
            drawFrame(session->game(), session->shownScene(), session->shownFrame());
            ++playingTicks;
        } else {
            drawTitle(tick);
        }
        uint32_t colour = noticeColour;
        const std::vector<std::string> lines = statusLines(match, playingTicks, settings.delay, colour);
        drawBandLines(lines, colour);
        platform::composeFrame();
        // Headless, screenshots are taken of the frames as they are confirmed.
        if (!platform::isHeadless()) platform::present();
        if (options.stats) run.stats.framePresented();

        frameStart = paceFrame(clock, frameStart, TimeSync::framePeriodUs + match.stretchMicros());
        if (options.stats) run.stats.frameStarted(frameStart);
        if (platform::pumpMessages() == -1) break;
        ++tick;
    }
    match.leave();
    if (options.stats) printFigures(match, static_cast<double>(nowMs() - startedMs) / 1000.0);
    return 0;
}
