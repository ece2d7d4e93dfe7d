// A real game process hosting on loopback, against a peer that speaks the
// protocol and then misbehaves; each case with what the game must do. Also
// a third machine turned away from a busy host, and the goodbye that every
// ending sends.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "online/build.h"
#include "online/checksum_log.h"
#include "online/protocol.h"
#include "tests/game_process.h"
#include "tests/hostile_peer.h"
#include "tests/test_support.h"

namespace {

using namespace testsupport;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A headless host (red) on a free port, with `extra` switches.
struct Host {
    explicit Host(std::vector<std::string> extra = {}) : port(freeUdpPort()), game(args(port, std::move(extra))) {}
    static std::vector<std::string> args(uint16_t port, std::vector<std::string> extra) {
        std::vector<std::string> all{"--headless", "--host=" + std::to_string(port), "--no-announce", "--seed", "7",
                                     "--stats"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    // The last line the game said about the match.
    std::string said() const { return game.errLine("hollowdrawn: "); }
    std::string figures() const { return game.errLine("online: "); }

    uint16_t port;
    GameProcess game;
};

// A joining game process (blue).
std::unique_ptr<GameProcess> joinerOf(uint16_t port, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--headless", "--join", "127.0.0.1:" + std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<GameProcess>(args);
}

// The host loads its assets before it listens: the first attempts may
// find nobody.
void joinHost(HostilePeer& peer, const Host& host) {
    ASSERT_TRUE(peer.connect(host.port, 20000)) << host.game.err();
    ASSERT_TRUE(peer.join()) << host.game.err();
}

constexpr int endsWithin = 20000;  // backstop for a run that should end by itself
constexpr double goodbyeWithinMs = 500;

void expectGoodbyeRightAfterItsLastWord(const HostilePeer& peer) {
    ASSERT_TRUE(peer.goodbyeAt().has_value()) << "no goodbye";
    ASSERT_TRUE(peer.lastInputsAt().has_value());
    EXPECT_LT(msBetween(*peer.lastInputsAt(), *peer.goodbyeAt()), goodbyeWithinMs);
}

// Joins the host, plays `ways` until the host is done, and waits for its end.
void playToTheEnd(Host& host, HostilePeer& peer, const HostilePeer::Ways& ways) {
    joinHost(peer, host);
    peer.play(ways, 30);
    ASSERT_TRUE(host.game.wait(endsWithin));
}

TEST(AgainstAHostilePeer, OneThatHoldsTheMatchUpIsGivenUpAndToldAtOnce) {
    struct Case {
        const char* what;
        HostilePeer::Ways ways;
        int exitCode;
        const char* said;
    };
    HostilePeer::Ways neverAcknowledges, stopsAdvancing, claimsAFrameBothDecided;
    neverAcknowledges.acknowledges = false;  // the host may not run far past what it is sure arrived
    stopsAdvancing.stopsAt = 120;            // and keeps talking
    claimsAFrameBothDecided.claims = {{100, {32, 1, 64}}};
    const Case cases[] = {
        {"never acknowledges", neverAcknowledges, 1, "hollowdrawn: CONNECTION LOST"},
        {"stops advancing", stopsAdvancing, 1, "hollowdrawn: CONNECTION LOST"},
        {"claims a desync at a frame both decided", claimsAFrameBothDecided, 3,
         "hollowdrawn: THE GAMES WENT OUT OF STEP AT FRAME 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        HostilePeer peer;
        playToTheEnd(host, peer, c.ways);
        EXPECT_EQ(host.game.exitCode(), c.exitCode);
        EXPECT_EQ(host.said(), c.said);
        expectGoodbyeRightAfterItsLastWord(peer);
    }
}

// A peer that keeps up but says it lags far behind (its lead, and the frame
// it is on) cannot make the host stretch its frames.
TEST(AgainstAHostilePeer, OneThatLiesAboutItsLeadCannotSlowTheMatch) {
    Host host({"--frames", "400"});
    HostilePeer peer;
    HostilePeer::Ways ways;
    ways.advantage = -128;
    ways.claimsToLag = 10;
    playToTheEnd(host, peer, ways);
    EXPECT_EQ(host.game.exitCode(), 0) << host.game.err();
    const double median = figure(host.game.errLine("stats: "), "median");
    EXPECT_GT(median, 16.9);
    EXPECT_LT(median, 17.0 * 1.05) << "frames stretched: " << host.game.errLine("stats: ");
    expectGoodbyeRightAfterItsLastWord(peer);
}

TEST(AgainstAHostilePeer, ClaimsOfGoingOutOfStepAreBelievedOnlyForFramesBothSidesDecided) {
    Host host({"--frames", "1000"});
    HostilePeer peer;
    HostilePeer::Ways ways;
    ways.claims = {
        {60, {3495525730u, 1, 60}},  // a frame never played
        {60, {7, 1, 60}},            // no checksum is taken of it
        {60, {1024, 1, 60}},         // not played yet
        {150, {32, 1, 0}},           // the claimant never had the host's inputs of it
    };
    ways.leavesAt = 300;
    playToTheEnd(host, peer, ways);
    EXPECT_EQ(host.game.exitCode(), 0) << host.game.err();
    EXPECT_EQ(host.said(), "hollowdrawn: OPPONENT LEFT");
    EXPECT_GE(figure(host.figures(), "malformed"), 4) << host.figures();
}

// The checksum an input message carries counts for a frame both sides have
// decided only: one claimed for a frame still to come is not kept, neither
// to end the match when that frame comes, nor, many of them, to push the
// real ones out and leave a true difference unseen.
TEST(AgainstAHostilePeer, ChecksumsClaimedForFramesNotYetDecidedAreNotKept) {
    struct Case {
        const char* what;
        std::vector<HostilePeer::Ways::ChecksumClaim> checksums;
        int exitCode;
        const char* said;
    };
    std::vector<HostilePeer::Ways::ChecksumClaim> floodThenATrueDifference;
    for (uint32_t i = 0; i < 64; ++i) floodThenATrueDifference.push_back({30, 100000 + i * ChecksumLog::interval, 1});
    floodThenATrueDifference.push_back({360, 320, 1});  // decided by both, and not the host's checksum of it
    const Case cases[] = {
        {"one for a frame to come", {{30, 320, 1}}, 0, "hollowdrawn: OPPONENT LEFT"},
        {"64 for frames to come, then one that differs", floodThenATrueDifference, 3,
         "hollowdrawn: THE GAMES WENT OUT OF STEP AT FRAME 320"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        HostilePeer peer;
        HostilePeer::Ways ways;
        ways.checksums = c.checksums;
        ways.leavesAt = 450;
        playToTheEnd(host, peer, ways);
        EXPECT_EQ(host.game.exitCode(), c.exitCode) << host.game.err();
        EXPECT_EQ(host.said(), c.said);
    }
}

// A message longer than the game reads, sent unreliably: ENet sends it as
// reliable fragments, which the game cannot take, and nothing after them
// would ever arrive. The match ends at once, saying so, and counts it; not
// 5 s later as a lost connection.
TEST(AgainstAHostilePeer, AMessageTooLongToReadEndsTheMatchAtOnceAndIsCounted) {
    Host host;
    HostilePeer peer;
    joinHost(peer, host);
    peer.play({}, 1.0);
    const auto sent = Clock::now();
    peer.send(std::vector<uint8_t>(3000, 0x41), false);
    peer.play({}, 10);
    ASSERT_TRUE(host.game.wait(endsWithin));
    EXPECT_EQ(host.game.exitCode(), 1);
    EXPECT_EQ(host.said(), "hollowdrawn: THE OTHER GAME SENT SOMETHING THIS ONE CANNOT READ");
    EXPECT_GE(figure(host.figures(), "malformed"), 1) << host.figures();
    ASSERT_TRUE(peer.goodbyeAt().has_value());
    EXPECT_LT(msBetween(sent, *peer.goodbyeAt()), 2500) << "the give-up time is 5 s";
}

TEST(AgainstAHostilePeer, AGapInItsInputsIsAskedForAgain) {
    Host host({"--frames", "1000"});
    HostilePeer peer;
    HostilePeer::Ways ways;
    ways.gapAt = 100;
    ways.leavesAt = 300;
    playToTheEnd(host, peer, ways);
    ASSERT_FALSE(peer.resendRequests().empty());
    EXPECT_EQ(peer.resendRequests().front().first, 100u);
    EXPECT_EQ(host.game.exitCode(), 0) << host.game.err();
    EXPECT_EQ(host.said(), "hollowdrawn: OPPONENT LEFT") << "every frame up to the leaver's last decided";
}

// Before its hello a visitor is a stranger: anything else from it, too long
// or malformed, ends it; one too long to be read is never gathered.
TEST(AgainstAHostilePeer, OversizedOrMalformedMessagesBeforeHelloEndTheVisitor) {
    Host host({"--frames", "120"});
    struct Case {
        const char* what;
        const char* address;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"4 MB", "127.0.0.2", std::vector<uint8_t>(4 << 20, 0x41)},
        {"longer than any message", "127.0.0.3", std::vector<uint8_t>(protocol::maxMessageBytes + 1, 4)},
        {"malformed", "127.0.0.4", {0x63, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostilePeer visitor(c.address);
        ASSERT_TRUE(visitor.connect(host.port, 20000));
        const long before = host.game.peakMemoryKb();
        const auto sent = Clock::now();
        visitor.send(c.bytes, true);
        visitor.listen(static_cast<int>(goodbyeWithinMs) + 1000);
        ASSERT_TRUE(visitor.goneAt().has_value());
        EXPECT_LT(msBetween(sent, *visitor.goneAt()), goodbyeWithinMs);
        EXPECT_LT(host.game.peakMemoryKb() - before, 1024) << "gathered";
    }
    auto joiner = joinerOf(host.port, {"--frames", "120"});
    ASSERT_TRUE(joiner->wait(endsWithin));
    EXPECT_EQ(joiner->exitCode(), 0) << joiner->err();
    ASSERT_TRUE(host.game.wait(endsWithin));
    EXPECT_EQ(host.game.exitCode(), 0) << host.game.err();
}

// A watcher has nothing to say but how far it holds the match: one that
// acknowledges frames never sent, speaks as a player or sends what no game
// sends is let go at once, and the match goes on as if it had never come.
TEST(AgainstAHostilePeer, AWatcherSayingAnythingElseIsLetGoAndTheMatchGoesOn) {
    Host host({"--frames", "600"});
    auto joiner = joinerOf(host.port, {"--frames", "600"});
    protocol::Hello watcher;
    const Build build = thisBuild();
    watcher.gameVersion = build.gameVersion;
    watcher.rules = build.rules;
    watcher.role = protocol::Role::Watcher;
    struct Case {
        const char* what;
        const char* address;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"frames never sent acknowledged", "127.0.0.8", protocol::encode(protocol::WatchAck{4000000000u})},
        {"a player's inputs", "127.0.0.9", protocol::encode(protocol::Inputs{})},
        {"malformed", "127.0.0.10", {static_cast<uint8_t>(protocol::Type::WatchAck), 1, 2}},
        {"longer than any message", "127.0.0.11", std::vector<uint8_t>(protocol::maxMessageBytes + 1, 13)},
        {"too long to be read", "127.0.0.12", std::vector<uint8_t>(3000, 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostilePeer visitor(c.address);
        ASSERT_TRUE(visitor.connect(host.port, 20000));
        visitor.send(protocol::encode(watcher), true);
        visitor.listen(300);
        ASSERT_FALSE(visitor.goneAt().has_value()) << "a watcher is welcome";
        const auto sent = Clock::now();
        visitor.send(c.bytes, true);
        visitor.listen(static_cast<int>(goodbyeWithinMs) + 1000);
        ASSERT_TRUE(visitor.goneAt().has_value());
        EXPECT_LT(msBetween(sent, *visitor.goneAt()), goodbyeWithinMs);
    }
    ASSERT_TRUE(joiner->wait(endsWithin));
    EXPECT_EQ(joiner->exitCode(), 0) << joiner->err();
    ASSERT_TRUE(host.game.wait(endsWithin));
    EXPECT_EQ(host.game.exitCode(), 0) << host.game.err();
    EXPECT_GE(figure(host.figures(), "malformed"), 5) << host.figures();
}

// Visitors that connect and never say hello, again and again, and a flood
// of attempts from one address: a real joiner still gets its match.
TEST(AgainstAHostilePeer, SilentVisitorsAndFloodsKeepNoRealJoinerOut) {
    Host host({"--frames", "120"});
    std::vector<std::unique_ptr<HostilePeer>> silent;
    silent.push_back(std::make_unique<HostilePeer>("127.0.0.5"));
    ASSERT_TRUE(silent.back()->connect(host.port, 20000));
    for (int i = 0; i < 30; ++i) {
        silent.push_back(std::make_unique<HostilePeer>("127.0.0.6"));
        silent.back()->connect(host.port, 10);
    }
    auto joiner = joinerOf(host.port, {"--frames", "120"});
    while (joiner->running() && silent.size() < 60) {
        silent.push_back(std::make_unique<HostilePeer>("127.0.0.5"));
        silent.back()->connect(host.port, 300);
    }
    ASSERT_TRUE(joiner->wait(endsWithin));
    EXPECT_EQ(joiner->exitCode(), 0) << joiner->err();
    ASSERT_TRUE(host.game.wait(endsWithin));
    EXPECT_EQ(host.game.exitCode(), 0) << host.game.err();
    EXPECT_GT(figure(host.figures(), "foreign"), 0) << "attempts over the limit are dropped: " << host.figures();
}

// Once its match is on, a host tells a visitor so; before, it waits a second
// for its hello.
bool turnsVisitorsAway(const Host& host) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        HostilePeer visitor("127.0.0.7");
        if (!visitor.connect(host.port, 20000)) return false;
        visitor.listen(1500);
        if (!visitor.refusals().empty()) return true;
    }
    return false;
}

TEST(OnlineRun, ABusyHostTurnsAThirdMachineAwayAtOnce) {
    Host host({"--frames", "400"});
    auto joiner = joinerOf(host.port, {"--frames", "400"});
    ASSERT_TRUE(turnsVisitorsAway(host)) << "the match never began: " << host.game.err();
    // The third run's own start (its pictures and sounds loaded) is not the
    // host's to answer for: it is timed apart.
    auto started = Clock::now();
    GameProcess alone({"--headless", "--frames", "1"});
    ASSERT_TRUE(alone.wait(endsWithin));
    const double startUp = msBetween(started, Clock::now());
    started = Clock::now();
    auto third = joinerOf(host.port);
    ASSERT_TRUE(third->wait(endsWithin));
    const double took = msBetween(started, Clock::now());
    EXPECT_EQ(third->exitCode(), 1);
    EXPECT_EQ(third->errLine("hollowdrawn: "), "hollowdrawn: THAT GAME ALREADY HAS AN OPPONENT");
    EXPECT_LT(took - startUp, 2000) << "in " << took << " ms, " << startUp << " of them starting up";
    ASSERT_TRUE(joiner->wait(endsWithin));
    EXPECT_EQ(joiner->exitCode(), 0) << joiner->err();
}

// A joiner stopped (SIGSTOP) past the give-up time: the host gives the
// match up meanwhile, and its goodbye is lost while nobody reads the socket.
// Woken, the joiner must not take what piled up there for a live match.
TEST(OnlineRun, ASideStoppedPastTheGiveUpTimeEndsAsSoonAsItWakes) {
    Host host;
    auto joiner = joinerOf(host.port);
    ASSERT_TRUE(turnsVisitorsAway(host)) << "the match never began: " << host.game.err();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    joiner->signal(SIGSTOP);
    ASSERT_TRUE(host.game.wait(endsWithin));
    EXPECT_EQ(host.said(), "hollowdrawn: CONNECTION LOST");
    std::this_thread::sleep_for(std::chrono::seconds(1));  // stopped for 6 s in all
    const auto woken = Clock::now();
    joiner->signal(SIGCONT);
    ASSERT_TRUE(joiner->wait(endsWithin));
    EXPECT_LT(msBetween(woken, Clock::now()), 2500) << "the give-up time is 5 s";
    EXPECT_EQ(joiner->exitCode(), 1);
    EXPECT_EQ(joiner->errLine("hollowdrawn: "), "hollowdrawn: CONNECTION LOST");
}

TEST(OnlineRun, AHeadlessRunReadsNoSettingsFile) {
    ScopedWorkDir config;
    writeFile(config.path() / "hollowdrawn" / "settings", "online-delay=6\n");
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    Host host({"--frames", "30"});
    HostilePeer peer;
    joinHost(peer, host);
    EXPECT_LT(peer.delay(), 6) << "chosen from a loopback round trip";
}

TEST(OnlineRun, ARunStoppedBySignalSaysGoodbye) {
    Host host;
    HostilePeer peer;
    joinHost(peer, host);
    peer.play({}, 1.0);
    const auto stopped = Clock::now();
    host.game.signal(SIGTERM);
    peer.play({}, 2.0);
    ASSERT_TRUE(host.game.wait(endsWithin));
    EXPECT_EQ(host.game.exitCode(), 0) << host.game.err();
    ASSERT_TRUE(peer.goodbyeAt().has_value());
    EXPECT_LT(msBetween(stopped, *peer.goodbyeAt()), goodbyeWithinMs);
}

// In a window the game goes on after the match: its goodbye must not wait
// for that. The xvfb_gl test runs this under Xvfb.
// A window reads the delay its player asked for from the settings file.
TEST(OnXvfb, AWindowThatGivesUpSaysGoodbyeAtOnce) {
    if (std::getenv("HOLLOWDRAWN_TEST_XVFB") == nullptr) GTEST_SKIP() << "runs under Xvfb only";
    ScopedWorkDir config;
    writeFile(config.path() / "hollowdrawn" / "settings", "online-delay=4\n");
    ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    const uint16_t port = freeUdpPort();
    GameProcess game({"-window", "--host=" + std::to_string(port), "--no-announce", "--seed", "7"});
    HostilePeer peer;
    ASSERT_TRUE(peer.connect(port, 20000)) << game.err();
    ASSERT_TRUE(peer.join()) << game.err();
    EXPECT_EQ(peer.delay(), 4);
    HostilePeer::Ways ways;
    ways.stopsAt = 60;
    peer.play(ways, 30);
    expectGoodbyeRightAfterItsLastWord(peer);
    EXPECT_TRUE(game.running()) << "the window plays on, on this keyboard";
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(endsWithin));
    EXPECT_EQ(game.errLine("hollowdrawn: "), "hollowdrawn: CONNECTION LOST");
}

}  // namespace
