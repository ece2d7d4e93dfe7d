// The frame loop of a watcher (--watch). Each tick: what arrived from the
// host, the frames the pace calls for run through the same advance() as a
// replay (traced as the players trace them), how far it holds sent back,
// then the picture and the wait. Nothing it does reaches the players.
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "base/os.h"
#include "compose/compose.h"
#include "media/assets.h"
#include "online/watch_client.h"
#include "platform/platform.h"
#include "replay/replay_player.h"
#include "replay/replay_viewer.h"
#include "screen/frame.h"
#include "screen/replay_band.h"
#include "shell/exit_codes.h"
#include "shell/frame_loop.h"
#include "shell/pacing.h"
#include "shell/run_context.h"
#include "shell/watch_pace.h"

namespace {

class WatchLoop : public LoopMode {
public:
    WatchLoop(RunContext& run, WatchClient& client) : run_(run), options_(run.options), client_(client) {}

    // What arrived, the frames the pace calls for, how far it holds sent
    // back; false once the match is over and watched to its end, --frames
    // is reached or the watcher leaves.
    bool tick(uint32_t) override {
        client_.receive(nowMs());
        takeNewFrames();
        KeySnapshot keys{};
        platform::readKeys(keys.data());
        if (keys[scan::Escape] != 0) return false;
        if (runFrames()) return false;
        client_.acknowledge(nowMs());
        return client_.stage() != WatchClient::Stage::Ended || (player_ && !player_->atEnd());
    }

    bool show(uint32_t tick) override {
        compose::beginFrame();
        if (player_ && player_->position() > 0) {
            drawFrame(player_->game(), player_->shownScene(), player_->shownFrame());
            ReplayBand band;
            band.status = "WATCHING " + clockText(player_->shownFrame() + 1) +
                          (held() > WatchPace::catchUpPast ? "  CATCHING UP" : "  LIVE");
            band.progress = 1;
            band.keys = {"ESCAPE LEAVES", ""};
            drawReplayBand(band);
        } else {
            drawTitle(tick);
            drawBandLines({client_.message(), "ESCAPE LEAVES"}, noticeColour);
        }
        compose::composeFrame();
        if (!platform::isHeadless()) compose::present();
        if (options_.stats) run_.stats.framePresented();
        return true;
    }

    PacingClock& clock() override { return clock_; }

    int64_t nowMs() { return clock_.nowMicros() / 1000; }
    uint64_t stalls() const { return stalls_; }
    uint32_t held() const { return player_ ? player_->length() - player_->position() : 0; }
    uint64_t framesRun() const { return player_ ? player_->framesRun() : 0; }

private:
    void takeNewFrames() {
        const bool started =
            client_.stage() == WatchClient::Stage::Watching ||
            (client_.stage() == WatchClient::Stage::Ended && client_.ending() == WatchClient::Ending::Over);
        if (!player_ && started && !client_.frames().empty()) {
            live_.start = client_.startState();
            player_.emplace(live_);
        }
        const auto& held = client_.frames();
        if (held.size() > live_.frames.size()) {
            live_.frames.insert(live_.frames.end(), held.begin() + static_cast<std::ptrdiff_t>(live_.frames.size()),
                                held.end());
        }
    }

    // True once the last frame asked for has run.
    bool runFrames() {
        if (!player_) return false;
        if (client_.stage() == WatchClient::Stage::Ended) pace_.drain();
        const uint32_t n = pace_.framesThisTick(held());
        if (n == 0 && playedOnce_) ++stalls_;
        for (uint32_t i = 0; i < n; ++i) {
            // One who came in after the last frame asked for prints nothing.
            if (options_.frames && player_->game().frameCount >= *options_.frames) return true;
            Effects effects;
            player_->step(effects);
            playEffects(effects);
            playedOnce_ = true;
            const uint32_t frame = player_->shownFrame();
            run_.lastFrame = frame;
            if (run_.wantsScreenshot(frame)) {
                compose::beginFrame();
                drawFrame(player_->game(), player_->shownScene(), frame);
                compose::composeFrame();
                run_.saveScreenshots(frame, true);
            }
            if (options_.frames && frame + 1 >= *options_.frames) return true;
        }
        return false;
    }

    RunContext& run_;
    const Options& options_;
    WatchClient& client_;
    PacingClock& clock_ = realPacingClock();
    replay::Replay live_;  // grows as frames arrive
    std::optional<ReplayPlayer> player_;
    WatchPace pace_;
    uint64_t stalls_ = 0;
    bool playedOnce_ = false;
};

// The `online:` line of --stats for a watcher: it rolls nothing back, and
// its stalls are the ticks it held the picture, run dry.
void printFigures(const WatchClient& client, const WatchLoop& loop, double seconds) {
    const WatchClient::Figures f = client.figures();
    std::fprintf(stderr,
                 "online: path=%s delay=%d rtt_ms=%u rollbacks=0 rerun_frames=0 stalls=%llu bytes_out=%llu "
                 "bytes_in=%llu frames=%llu seconds=%.1f watching=1 first_frame=%u malformed=%llu\n",
                 pathName(f.path), client.delay(), f.medianRoundTripMs, static_cast<unsigned long long>(loop.stalls()),
                 static_cast<unsigned long long>(f.bytesSent), static_cast<unsigned long long>(f.bytesReceived),
                 static_cast<unsigned long long>(loop.framesRun()), seconds, client.startFrame(),
                 static_cast<unsigned long long>(f.malformed));
}

}  // namespace

Outcome playWatch(RunContext& run) {
    const Options& options = run.options;
    WatchSettings settings;
    const auto& watch = std::get<play::Watch>(options.mode);
    settings.hostName = watch.host;
    settings.port = watch.port;
    settings.code = watch.code;
    if (const std::optional<LobbyAddress> lobby = run.lobbyToUse(true)) settings.lobby = {lobby->host, lobby->port};
    if (options.headless) os::catchStopSignals();
    auto client = std::make_unique<WatchClient>(settings);
    WatchLoop loop(run, *client);
    const int64_t startedMs = loop.nowMs();
    std::string error;
    if (!client->start(startedMs, error)) {
        std::fprintf(stderr, "hollowdrawn: --watch: %s\n", error.c_str());
        if (options.headless) return Outcome::leave(exitcode::failed);
        return Outcome::title(error, std::nullopt, false);
    }
    runFrameLoop(run, loop);
    const bool endedByHost = client->stage() == WatchClient::Stage::Ended;
    if (endedByHost) std::fprintf(stderr, "hollowdrawn: %s\n", client->message().c_str());
    client->leave();  // hangs up, unless the host already has
    if (options.stats) printFigures(*client, loop, static_cast<double>(loop.nowMs() - startedMs) / 1000.0);
    const bool over = !endedByHost || client->ending() == WatchClient::Ending::Over;
    if (options.headless || !endedByHost) return Outcome::leave(over ? exitcode::ok : exitcode::failed);
    // In a window the game on this keyboard takes over, saying why.
    const std::string reason = client->message();
    client.reset();
    Effects quiet;
    quiet.musicStop();
    playEffects(quiet);
    return Outcome::title(reason);
}
