// What watchers cost the host: the host's frame work with no watchers and
// with a full audience of 8, over ENet on loopback in one process. Two
// figures: the online part alone (receive, its frame, the confirmed frames
// handed out and fed to the audience, its inputs and the watchers' frames
// sent), and the whole frame as the game runs it, that and the picture
// composed with the real asset pack (run from the assets folder). Two
// matches run side by side, one watched by 8 and one by none, their hosts'
// ticks taken in turns (first one, then the other, swapping each tick), so
// that whatever else the machine is doing weighs on both alike. Joiners
// and watchers are ticked too, but not counted. Each tick runs one frame,
// a game's frame apart, so that what is sent by the clock (acknowledgements,
// pings) comes as often per frame as in play.
//
//   bench_watchers [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/spread.h"
#include "compose/compose.h"
#include "media/assets.h"
#include "online/online_match.h"
#include "online/watch_client.h"
#include "platform/platform.h"
#include "screen/frame.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

Controls pressed(uint32_t frame, int side) {
    Controls in;
    if (frame < 30) {
        in.hold(Control::Shoot, frame % 10 == static_cast<uint32_t>(side));
    } else {
        in.bits = static_cast<uint8_t>(std::mt19937(frame / 5 * 2 + static_cast<uint32_t>(side))() & 0x0F);
    }
    return in;
}

void tick(OnlineMatch& m, int side) {
    Effects toPlay;
    m.receive(nowMs(), toPlay);
    if (m.stage() == OnlineMatch::Stage::Playing) m.step(pressed(m.session()->nextFrame(), side), toPlay);
    RollbackSession::ConfirmedFrame c;
    while (m.nextConfirmed(c)) {}
    m.sendInputs(nowMs());
}

void compose(const OnlineMatch& m) {
    const RollbackSession* s = m.session();
    compose::beginFrame();
    drawFrame(s->game(), s->shownScene(), s->shownFrame());
    compose::composeFrame();
}

// One match: its host, joiner and watchers, and the host's figures.
class Table {
public:
    Table(size_t watchers, int number) : host_(hostSettings()), watcherCount_(watchers) {
        std::string error;
        ok_ = host_.start(nowMs(), error);
        OnlineSettings js;
        js.hostName = "127.0.0.1";
        js.port = host_.port();
        joiner_ = std::make_unique<OnlineMatch>(js);
        ok_ = ok_ && joiner_->start(nowMs(), error);
        for (size_t n = 0; n < watchers; ++n) {
            WatchSettings ws;
            ws.hostName = "127.0.0.1";
            ws.port = host_.port();
            // One address each: the host limits attempts per address.
            ws.localAddress = "127.0." + std::to_string(2 + number) + "." + std::to_string(10 + n);
            watchers_.push_back(std::make_unique<WatchClient>(ws));
            ok_ = ok_ && watchers_.back()->start(nowMs(), error);
        }
        if (!ok_) std::fprintf(stderr, "bench_watchers: %s\n", error.c_str());
    }

    bool ok() const { return ok_; }
    bool ready() const { return host_.session() != nullptr && host_.figures().watchers == watcherCount_; }
    size_t counted() const { return online_.size(); }

    // The host's tick, timed once the match and its audience are there.
    void hostTick() {
        const bool counting = ready();
        const auto t0 = Clock::now();
        tick(host_, 0);
        const double online = microsSince(t0);
        if (!counting) return;
        compose(host_);
        online_.push_back(online);
        whole_.push_back(microsSince(t0));
    }
    void othersTick() {
        tick(*joiner_, 1);
        for (auto& w : watchers_) {
            w->receive(nowMs());
            w->acknowledge(nowMs());
        }
    }
    void report(const char* what) const {
        const Spread o = spread(online_), w = spread(whole_);
        std::printf(
            "%-12s online part median %6.1f us, mean %6.1f us, p99 %6.1f us; whole frame median %6.1f us, "
            "mean %6.1f us, p99 %6.1f us; %llu rollbacks\n",
            what, o.median, o.mean, o.p99, w.median, w.mean, w.p99,
            static_cast<unsigned long long>(host_.session()->counters().rollbacks));
    }
    Spread whole() const { return spread(whole_); }
    Spread online() const { return spread(online_); }

private:
    static OnlineSettings hostSettings() {
        OnlineSettings hs;
        hs.hosting = true;
        hs.port = 0;
        hs.seed = 5;
        hs.musicTracks = 3;
        return hs;
    }

    OnlineMatch host_;
    std::unique_ptr<OnlineMatch> joiner_;
    std::vector<std::unique_ptr<WatchClient>> watchers_;
    size_t watcherCount_;
    bool ok_ = false;
    std::vector<double> online_, whole_;
};

}  // namespace

int main(int argc, char** argv) {
    const size_t frames = argc > 1 ? static_cast<size_t>(std::max(100, std::atoi(argv[1]))) : 3000;
    platform::InitOptions options;
    options.headless = true;
    if (platform::init(options) != 0) return 1;
    initGame();
    Table none(0, 0), full(8, 1);
    if (!none.ok() || !full.ok()) return 1;
    const int64_t giveUp = nowMs() + 60000 + static_cast<int64_t>(frames) * 2 * framePeriodMs;
    auto due = Clock::now();
    for (uint64_t t = 0; nowMs() < giveUp && (none.counted() < frames || full.counted() < frames); ++t) {
        // Both are counted from the tick both are ready.
        const bool both = none.ready() && full.ready();
        Table& first = t % 2 == 0 ? none : full;
        Table& second = t % 2 == 0 ? full : none;
        if (both || !first.ready()) first.hostTick();
        if (both || !second.ready()) second.hostTick();
        none.othersTick();
        full.othersTick();
        due += std::chrono::milliseconds(framePeriodMs);
        std::this_thread::sleep_until(due);
    }
    const bool done = none.counted() >= frames && full.counted() >= frames;
    if (done) {
        std::printf("host frame work over %zu frames, two matches side by side:\n", frames);
        none.report("0 watchers:");
        full.report("8 watchers:");
        // The mean is what the watchers cost over time; the median, a typical frame.
        const double added = full.whole().mean - none.whole().mean;
        std::printf(
            "8 watchers add %.1f us to the mean whole frame (%+.1f%%; online part %+.1f%%; median whole frame "
            "%+.1f%%): %.2f%% of a %d ms frame\n",
            added, 100.0 * added / none.whole().mean,
            100.0 * (full.online().mean - none.online().mean) / none.online().mean,
            100.0 * (full.whole().median - none.whole().median) / none.whole().median,
            100.0 * added / (framePeriodMs * 1000.0), framePeriodMs);
    } else {
        std::fprintf(stderr, "bench_watchers: the matches did not run %zu frames\n", frames);
    }
    releaseGame();
    platform::end();
    return done ? 0 : 1;
}
