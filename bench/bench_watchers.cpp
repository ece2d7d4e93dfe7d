// What watchers cost the host: the host's frame work with no watchers and
// with a full audience of 8, over ENet on loopback in one process. Two
// figures: the online part alone (receive, its frame, the confirmed frames
// handed out and fed to the audience, its inputs and the watchers' frames
// sent), and the whole frame as the game runs it, that and the picture
// composed with the real asset pack (run from the assets folder). A joiner
// plays the other side; the watchers' own work is not counted. Each tick
// runs one frame, 4 ms apart. The machine may be busy with other work, so
// the two are measured in turns, a few rounds each, and pooled.
//
//   bench_watchers [frames] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "online/online_match.h"
#include "online/watch_client.h"
#include "platform/platform.h"
#include "screen/frame.h"
#include "shell/assets.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); }

Controls pressed(uint32_t frame, int side) {
    Controls in;
    if (frame < 30) {
        in.hold(Control::Shoot, frame % 10 == static_cast<uint32_t>(side));
    } else {
        in.bits = static_cast<uint8_t>(std::mt19937(frame / 5 * 2 + static_cast<uint32_t>(side))() & 0x0F);
    }
    return in;
}

// One tick of a player; the microseconds it took.
double tick(OnlineMatch& m, int side) {
    const auto t0 = Clock::now();
    Effects toPlay;
    m.receive(nowMs(), toPlay);
    if (m.stage() == OnlineMatch::Stage::Playing) m.step(pressed(m.session()->nextFrame(), side), toPlay);
    RollbackSession::ConfirmedFrame c;
    while (m.nextConfirmed(c)) {
    }
    m.sendInputs(nowMs());
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double compose(const OnlineMatch& m) {
    const auto t0 = Clock::now();
    const RollbackSession* s = m.session();
    platform::beginFrame();
    drawFrame(s->game(), s->shownScene(), s->shownFrame());
    platform::composeFrame();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

struct Spread {
    double median, p99;
};

Spread spread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[static_cast<size_t>(0.99 * static_cast<double>(v.size() - 1))]};
}

struct Samples {
    std::vector<double> online, whole;
    uint64_t rollbacks = 0;
    size_t watchers = 0;
};

bool measure(size_t watcherCount, uint32_t frames, Samples& out) {
    OnlineSettings hs;
    hs.hosting = true;
    hs.port = 0;
    hs.seed = 5;
    hs.musicTracks = 3;
    OnlineMatch host(hs);
    std::string error;
    if (!host.start(nowMs(), error)) return std::fprintf(stderr, "host: %s\n", error.c_str()), false;
    OnlineSettings js;
    js.hostName = "127.0.0.1";
    js.port = host.port();
    OnlineMatch joiner(js);
    if (!joiner.start(nowMs(), error)) return std::fprintf(stderr, "joiner: %s\n", error.c_str()), false;
    std::vector<std::unique_ptr<WatchClient>> watchers;
    for (size_t n = 0; n < watcherCount; ++n) {
        WatchSettings ws;
        ws.hostName = "127.0.0.1";
        ws.port = host.port();
        ws.localAddress = "127.0.2." + std::to_string(10 + n);  // one address each: no attempt limit between them
        watchers.push_back(std::make_unique<WatchClient>(ws));
        if (!watchers.back()->start(nowMs(), error)) return std::fprintf(stderr, "watcher: %s\n", error.c_str()), false;
    }
    std::vector<double>& hostUs = out.online;
    std::vector<double>& wholeUs = out.whole;
    const size_t before = hostUs.size();
    const int64_t giveUp = nowMs() + 60000;
    auto due = Clock::now();
    while (nowMs() < giveUp) {
        const bool counting = host.session() != nullptr && host.figures().watchers == watcherCount;
        const double us = tick(host, 0);
        if (counting) {
            hostUs.push_back(us);
            wholeUs.push_back(us + compose(host));
        }
        tick(joiner, 1);
        for (auto& w : watchers) {
            w->receive(nowMs());
            w->acknowledge(nowMs());
        }
        if (hostUs.size() - before >= frames) break;
        due += std::chrono::milliseconds(4);
        std::this_thread::sleep_until(due);
    }
    if (hostUs.size() - before < frames) return std::fprintf(stderr, "the match did not run %u frames\n", frames), false;
    out.watchers = host.figures().watchers;
    out.rollbacks += host.session()->counters().rollbacks;
    host.leave();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t frames = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 3000;
    const uint32_t rounds = argc > 2 ? static_cast<uint32_t>(std::max(1, std::atoi(argv[2]))) : 3;
    platform::InitOptions options;
    options.headless = true;
    if (platform::init(options) != 0) return 1;
    initGame();
    Samples none, full;
    bool measured = true;
    for (uint32_t r = 0; r < rounds && measured; ++r) {
        measured = measure(0, frames / rounds, none) && measure(8, frames / rounds, full);
    }
    releaseGame();
    platform::end();
    if (!measured) return 1;
    const auto line = [](const char* what, const Spread& a, const Spread& b) {
        std::printf("%-26s median %7.1f -> %7.1f us (%+5.1f%%), p99 %7.1f -> %7.1f us (%+5.1f%%)\n", what, a.median, b.median,
                    100.0 * (b.median - a.median) / a.median, a.p99, b.p99, 100.0 * (b.p99 - a.p99) / a.p99);
    };
    std::printf("host frame work over %zu frames in %u rounds, 0 -> %zu watchers (%llu -> %llu rollbacks):\n",
                none.online.size(), rounds, full.watchers, static_cast<unsigned long long>(none.rollbacks),
                static_cast<unsigned long long>(full.rollbacks));
    line("online part:", spread(none.online), spread(full.online));
    line("whole frame (with picture):", spread(none.whole), spread(full.whole));
    std::printf("8 watchers add %.1f us to the median frame: %.2f%% of a %d ms frame\n",
                spread(full.whole).median - spread(none.whole).median,
                100.0 * (spread(full.whole).median - spread(none.whole).median) / (framePeriodMs * 1000.0), framePeriodMs);
    return 0;
}
