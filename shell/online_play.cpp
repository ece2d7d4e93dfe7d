// The frame loop of an online match. Each tick: what arrived from the other
// machine (and the frames it proves wrongly predicted, run again), this
// side's input and the next frame, the frames now decided by both sides'
// inputs (traced, recorded, screenshot), this side's inputs sent, then the
// picture and the wait. Waiting and connecting are not frames of the game.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "base/host_port.h"
#include "base/os.h"
#include "compose/compose.h"
#include "media/assets.h"
#include "menu/player_input.h"
#include "online/lan_games.h"
#include "online/online_match.h"
#include "online/page_link.h"
#include "online/port_mapping.h"
#include "online/words.h"
#include "platform/platform.h"
#include "screen/frame.h"
#include "settings/key_bindings.h"
#include "settings/settings.h"
#include "shell/exit_codes.h"
#include "shell/frame_loop.h"
#include "shell/pacing.h"
#include "shell/run_context.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t connectedNoticeTicks = 120;

void chooseLobby(const RunContext& run, OnlineSettings& settings) {
    const auto* join = std::get_if<play::Join>(&run.options.mode);
    if (const std::optional<LobbyAddress> chosen = run.lobbyToUse(join != nullptr && !join->code.empty())) {
        settings.lobby.host = chosen->host;
        settings.lobby.port = chosen->port;
    }
}

// The delay this player asks for: --delay, else in a window the settings,
// else none (chosen from the round trip).
std::optional<int> askedDelay(const RunContext& run) {
    if (run.options.delay || run.options.headless) return run.options.delay;
    const int delay = run.settings.values().onlineDelay;
    return delay == autoDelay ? std::nullopt : std::optional(delay);
}

OnlineSettings settingsFor(const RunContext& run) {
    const Options& options = run.options;
    OnlineSettings settings;
    if (const auto* host = std::get_if<play::Host>(&options.mode)) {
        settings.hosting = true;
        settings.port = host->port;
    } else if (const auto* join = std::get_if<play::Join>(&options.mode)) {
        settings.hostName = join->host;
        settings.joinCode = join->code;
        settings.port = join->port;
    }
    settings.delay = askedDelay(run);
    chooseLobby(run, settings);
    settings.seed = options.seed ? *options.seed : static_cast<uint32_t>(std::time(nullptr));
    settings.musicTracks = bgmCount();
    return settings;
}

// The band under the stage: what is happening, or how the connection fares.
std::vector<std::string> statusLines(const OnlineMatch& match, uint32_t playingTicks, uint32_t& colour) {
    colour = noticeColour;
    if (match.stage() != OnlineMatch::Stage::Playing) return {match.message(), "ESCAPE LEAVES"};
    const OnlineMatch::Figures f = match.figures();
    if (f.interruptedSecondsLeft > 0) {
        colour = warningColour;
        return {"CONNECTION INTERRUPTED", "GIVING UP IN " + std::to_string(f.interruptedSecondsLeft) + " S"};
    }
    if (playingTicks < connectedNoticeTicks) {
        return {std::string("CONNECTED: YOU PLAY ") + sideTitle(sideAt(match.localSide())) + ", INPUT DELAY " +
                std::to_string(match.delay())};
    }
    return {"PING " + std::to_string(f.roundTripMs) + " MS " + online_words::upper(pathName(match.path())) +
                "  DELAY " + std::to_string(match.delay()),
            "ROLLBACK " + std::to_string(f.framesRunAgainLastSecond) + " F/S"};
}

// The `online:` line of --stats.
void printFigures(const OnlineMatch& match, double seconds) {
    const OnlineMatch::Figures f = match.figures();
    const RollbackSession* s = match.session();
    const RollbackSession::Counters c = s != nullptr ? s->counters() : RollbackSession::Counters{};
    std::fprintf(stderr,
                 "online: path=%s delay=%d rtt_ms=%u rollbacks=%llu rerun_frames=%llu stalls=%llu bytes_out=%llu "
                 "bytes_in=%llu frames=%llu seconds=%.1f deepest=%u malformed=%llu foreign=%llu\n",
                 pathName(match.path()), match.delay(), f.medianRoundTripMs,
                 static_cast<unsigned long long>(c.rollbacks), static_cast<unsigned long long>(c.framesRunAgain),
                 static_cast<unsigned long long>(f.stalls), static_cast<unsigned long long>(f.bytesSent),
                 static_cast<unsigned long long>(f.bytesReceived), static_cast<unsigned long long>(c.framesRun),
                 seconds, c.deepest, static_cast<unsigned long long>(f.malformed),
                 static_cast<unsigned long long>(f.foreign));
}

// One match, tick by tick, on the real clock.
class OnlineLoop : public LoopMode {
public:
    OnlineLoop(RunContext& run, OnlineMatch& match) : run_(run), options_(run.options), match_(match) {}

    // What arrived, this side's frame, the frames now decided, this side's
    // inputs sent; false once the match ends, --frames is reached or the
    // player leaves.
    bool tick(uint32_t) override {
        toPlay_.clear();
        match_.receive(nowMs(), toPlay_);
        tellAboutTheLobby();
        offerJoinLink();
        announce();
        if (!playOwnFrame()) return false;
        if (handOutConfirmed()) return false;
        match_.sendInputs(nowMs());
        return match_.stage() != OnlineMatch::Stage::Ended;
    }

    bool show(uint32_t tick) override {
        compose::beginFrame();
        const RollbackSession* session = match_.session();
        if (session != nullptr && session->nextFrame() > 0) {
            drawFrame(session->game(), session->shownScene(), session->shownFrame());
            ++playingTicks_;
        } else {
            drawTitle(tick);
            if (match_.stage() == OnlineMatch::Stage::Waiting && !match_.roomCode().empty())
                drawRoomCode(match_.roomCode());
            if (match_.stage() == OnlineMatch::Stage::Waiting && !reachableAt_.empty()) {
                drawReachableAt(reachableAt_);
                copyOnCtrlC();
            }
        }
        uint32_t colour = noticeColour;
        drawBandLines(statusLines(match_, playingTicks_, colour), colour);
        compose::composeFrame();
        // Headless, screenshots are taken of the frames as they are confirmed.
        if (!platform::isHeadless()) compose::present();
        if (options_.stats) run_.stats.framePresented();
        return true;
    }

    int64_t periodMicros() const override { return TimeSync::framePeriodUs + match_.stretchMicros(); }
    PacingClock& clock() override { return clock_; }

    int64_t nowMs() { return clock_.nowMicros() / 1000; }

private:
    // The room code, or why there is none, once each, as soon as known.
    void tellAboutTheLobby() {
        if (!codeTold_ && !match_.roomCode().empty()) {
            codeTold_ = true;
            std::fprintf(stderr, "hollowdrawn: room code %s\n", match_.roomCode().c_str());
        }
        if (!problemTold_ && !match_.lobbyProblem().empty()) {
            problemTold_ = true;
            std::fprintf(stderr, "hollowdrawn: %s\n", match_.lobbyProblem().c_str());
        }
    }

    // While the host waits with a room code, a page offers the link that
    // joins it; the link goes once a match starts or the waiting ends.
    void offerJoinLink() {
        const bool waiting = match_.stage() == OnlineMatch::Stage::Waiting;
        const std::string code = waiting ? match_.roomCode() : std::string();
        if (code == linkOffered_) return;
        linkOffered_ = code;
        platform::offerJoinLink(code);
    }

    // A host tells its own networks it waits, until a joiner comes, and asks
    // its router to forward its port for as long as it hosts.
    void announce() {
        const bool waiting =
            match_.stage() == OnlineMatch::Stage::Waiting && options_.plays<play::Host>() && options_.announce;
        if (waiting && !mapping_) mapping_ = std::make_unique<port_mapping::Mapping>(match_.port());
        tellWhereReachable();
        if (!waiting) {
            announcer_.reset();
            return;
        }
        if (!announcer_) announcer_.emplace(match_.port(), lan::thisMachineName());
        announcer_->tick(nowMs());
    }

    // The router's answer, once: where joiners outside reach this host.
    void tellWhereReachable() {
        if (!mapping_ || mappingTold_) return;
        const std::optional<port_mapping::Outcome> o = mapping_->outcome();
        if (!o) return;
        mappingTold_ = true;
        if (o->mapped) {
            reachableAt_ = o->address;
            std::fprintf(stderr, "hollowdrawn: reachable at %s\n", reachableAt_.c_str());
            if (const std::optional<lobby::Endpoint> at = lobby::readEndpoint(o->address)) match_.mappedAt(*at);
        } else {
            std::fprintf(stderr,
                         "hollowdrawn: no router here forwards port %u on request (UPnP, NAT-PMP): players outside "
                         "reach this game by room code or through a port forwarded by hand\n",
                         match_.port());
        }
    }

    void copyOnCtrlC() {
        const KeySnapshot keys = PlayerInput::read().keyboard;
        const bool held = keys[scan::C] != 0 && (keys[scan::LeftCtrl] != 0 || keys[scan::RightCtrl] != 0);
        if (held && !copyHeld_) platform::copyToClipboard(reachableAt_);
        copyHeld_ = held;
    }

public:
    // After the match: the networks, the router and the page hear no more of it.
    void leaveTheNetwork() {
        if (!linkOffered_.empty()) {
            linkOffered_.clear();
            platform::offerJoinLink(linkOffered_);
        }
        announcer_.reset();
        mapping_.reset();
    }

private:
    // This side's keys and its next frame; false when the player leaves.
    bool playOwnFrame() {
        const bool playing = match_.stage() == OnlineMatch::Stage::Playing;
        KeySnapshot keys = run_.readBoundKeys();
        if (playing) run_.script.apply(match_.session()->nextFrame(), keys.data());
        if (keys[scan::Escape] != 0) return false;
        if (playing) match_.step(eitherSideControls(keys), toPlay_);
        playEffects(toPlay_);
        return true;
    }

    // The frames both sides' inputs now decide: traced, recorded and
    // photographed. True once the last frame asked for is among them.
    bool handOutConfirmed() {
        RollbackSession::ConfirmedFrame c;
        while (match_.nextConfirmed(c)) {
            run_.lastFrame = c.frame;
            trace::setFrame(c.frame);
            trace::effects(*c.effects);
            run_.recorder.record(c.frame, c.keys.data());
            if (c.frame == 0) run_.replays.begin(*c.before, onlineSeats(match_.localSide()));
            run_.replays.frameRun(c.keys, *c.effects, *c.after);
            if (run_.wantsScreenshot(c.frame)) {
                compose::beginFrame();
                drawFrame(*c.after, c.scene, c.frame);
                compose::composeFrame();
                run_.saveScreenshots(c.frame, true);
            }
            if (options_.frames && c.frame + 1 >= *options_.frames) return true;
        }
        return false;
    }

    RunContext& run_;
    const Options& options_;
    OnlineMatch& match_;
    PacingClock& clock_ = realPacingClock();
    Effects toPlay_;
    uint32_t playingTicks_ = 0;
    bool codeTold_ = false;
    bool problemTold_ = false;
    std::string linkOffered_;
    std::optional<lan::Announcer> announcer_;
    std::unique_ptr<port_mapping::Mapping> mapping_;
    bool mappingTold_ = false;
    std::string reachableAt_;
    bool copyHeld_ = false;
};

// The exit code of a scripted run that the match ended.
int exitCodeOf(const OnlineMatch& match) {
    switch (match.ending()) {
    case OnlineMatch::Ending::Desync: return exitcode::outOfStep;
    case OnlineMatch::Ending::OpponentLeft:
    case OnlineMatch::Ending::Left: return exitcode::ok;
    default: return exitcode::failed;
    }
}

}  // namespace

std::optional<LobbyAddress> RunContext::lobbyToUse(bool byCode) const {
    // A page meets only through the lobby that served it.
    if (const std::string page = page_link::lobbyHost(); !page.empty()) return LobbyAddress{page, 0};
    if (options.lobby) return options.lobby;
    const std::string saved = options.headless ? std::string() : settings.values().lobby;
    if (!saved.empty()) {
        LobbyAddress chosen{"", lobby::defaultPort};
        parseHostPort(saved, chosen.host, chosen.port);
        return chosen;
    }
    if (options.headless && !byCode) return std::nullopt;
    return LobbyAddress{lobby::defaultHost, lobby::defaultPort};
}

Outcome playOnline(RunContext& run) {
    const Options& options = run.options;
    const OnlineSettings settings = settingsFor(run);
    if (options.headless) os::catchStopSignals();
    auto match = std::make_unique<OnlineMatch>(settings);
    OnlineLoop loop(run, *match);
    const int64_t startedMs = loop.nowMs();
    std::string error;
    if (!match->start(startedMs, error)) {
        std::fprintf(stderr, "hollowdrawn: %s: %s\n", settings.hosting ? "--host" : "--join", error.c_str());
        if (options.headless) return Outcome::leave(exitcode::failed);
        return Outcome::title(error, settings.seed, false);
    }

    runFrameLoop(run, loop);
    const bool endedByMatch = match->stage() == OnlineMatch::Stage::Ended;
    if (endedByMatch) std::fprintf(stderr, "hollowdrawn: %s\n", match->message().c_str());
    match->leave();  // says goodbye, unless the match already has
    loop.leaveTheNetwork();
    if (options.stats) printFigures(*match, static_cast<double>(loop.nowMs() - startedMs) / 1000.0);
    if (!endedByMatch) return Outcome::leave();
    if (options.headless) return Outcome::leave(exitCodeOf(*match));
    // In a window the game on this keyboard takes over, with the reason on
    // screen; the port is closed, so that nobody finds a game there that
    // never answers.
    const std::string reason = match->message();
    match.reset();
    Effects quiet;
    quiet.musicStop();
    playEffects(quiet);
    return Outcome::title(reason);
}
