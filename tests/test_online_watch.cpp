// Watchers of an online match in one process, over ENet on loopback: what
// they hold is what the players confirmed, from the start or from a recent
// copy of the game; a full audience turns the next one away and leaves the
// match alone; one that leaves frees its seat.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "online/watch_client.h"
#include "tests/online_machines.h"

namespace {

using namespace testsupport;

// One watcher, from its own loopback address (the host takes only so many
// connection attempts a second from one address).
struct Onlooker {
    // Connecting begins as soon as the object exists. A constructor cannot use the ASSERT macros,
    // since they return a value-less result, so a failed start is recorded with its error and the
    // test runs on.
    Onlooker(uint16_t port, int n) : client(settings(port, n)) {
        std::string error;
        EXPECT_TRUE(client.start(nowMs(), error)) << error;
    }
    // Static because it runs in the initializer list, before there is a client to speak of.
    static WatchSettings settings(uint16_t port, int n) {
        WatchSettings s;
        s.hostName = "127.0.0.1";
        s.port = port;
        s.answerTimeoutMs = 5000;
        s.localAddress = "127.0.1." + std::to_string(10 + n);
        return s;
    }
    // Receiving comes first, so that the acknowledgement can cover what arrived in this same pass.
    void tick() {
        client.receive(nowMs());
        client.acknowledge(nowMs());
    }
    // One past the last frame held, on the match's own count: a start at 240 with 60 frames held
    // gives 300. This makes it comparable with the host's confirmed().
    uint32_t heldEnd() const { return client.startFrame() + static_cast<uint32_t>(client.frames().size()); }
    bool watching() const { return client.stage() == WatchClient::Stage::Watching; }

    WatchClient client;
};

using Onlookers = std::vector<std::unique_ptr<Onlooker>>;

// The audience is taken by reference and ticked before `done` is asked, so the condition sees what
// this pass brought in. Watchers ticked nowhere else would stand still between calls.
bool runWith(Machine& host, Machine& joiner, Onlookers& audience, const std::function<bool()>& done,
             double seconds = 15) {
    return runUntil(
        &host, &joiner,
        [&] {
            for (auto& o : audience) o->tick();
            return done();
        },
        seconds);
}

// What a watcher holds is the host's match from its start frame on: the
// game the host ran that frame from, and every confirmed frame's controls.
void expectHoldsTheMatch(const Onlooker& o, const Machine& host) {
    const uint32_t first = o.client.startFrame();
    // Both ASSERTs guard the indexing below them. They leave only this helper, not the test that
    // called it.
    ASSERT_LT(first, host.before.size());
    EXPECT_EQ(checksum(o.client.startState()), host.before[first]) << "start frame " << first;
    ASSERT_LE(o.heldEnd(), host.keys.size());
    // Half-open range: a watcher holding 240 up to 300 is compared with the host's keys 240 to
    // 299.
    const std::vector<protocol::FramePair> hosts(host.keys.begin() + first, host.keys.begin() + o.heldEnd());
    EXPECT_EQ(o.client.frames(), hosts);
}

TEST(Watching, FromTheStartOrLateAWatcherHoldsWhatThePlayersConfirmed) {
    auto host = startHost();
    auto joiner = startJoiner(host->match.port(), joinSettings(0));
    Onlookers audience;
    audience.push_back(std::make_unique<Onlooker>(host->match.port(), 0));
    // The second watcher may only join once the match is well under way; otherwise it too could be
    // started from frame 0 and the late path would go untested.
    ASSERT_TRUE(runWith(*host, *joiner, audience, [&] { return host->confirmed() >= 300; }));
    audience.push_back(std::make_unique<Onlooker>(host->match.port(), 1));
    ASSERT_TRUE(runWith(*host, *joiner, audience, [&] {
        return host->confirmed() >= 700 && audience[0]->heldEnd() >= 700 && audience[1]->heldEnd() >= 700;
    }));
    EXPECT_EQ(audience[0]->client.startFrame(), 0u);
    const uint32_t late = audience[1]->client.startFrame();
    // At least 300 frames were confirmed when it joined, so its start may lie no more than 60
    // behind that mark.
    EXPECT_GE(late, 240u) << "a recent copy";
    EXPECT_EQ(late % Audience::copyEvery, 0u);
    for (const auto& o : audience) expectHoldsTheMatch(*o, *host);
    EXPECT_EQ(audience[0]->client.delay(), host->match.delay());
    EXPECT_EQ(host->match.figures().malformed, 0u);
}

TEST(Watching, AFullAudienceTurnsTheNextAwayAndOneWhoLeavesFreesASeat) {
    auto host = startHost();
    auto joiner = startJoiner(host->match.port(), joinSettings(0));
    Onlookers audience;
    for (int n = 0; n < static_cast<int>(Audience::maxWatchers); ++n) {
        audience.push_back(std::make_unique<Onlooker>(host->match.port(), n));
    }
    // Every seat must really be taken before the next watcher asks, or it could get in ahead of a
    // slower one.
    ASSERT_TRUE(runWith(*host, *joiner, audience, [&] {
        return std::all_of(audience.begin(), audience.end(), [](const auto& o) { return o->watching(); }) &&
               host->confirmed() >= 200;
    }));
    EXPECT_EQ(host->match.figures().watchers, Audience::maxWatchers);

    audience.push_back(std::make_unique<Onlooker>(host->match.port(), 8));
    // Refers to the watcher itself, not to its slot in the vector, so it stays valid when a later
    // push_back moves the pointers.
    const Onlooker& ninth = *audience.back();
    ASSERT_TRUE(runWith(*host, *joiner, audience, [&] { return ninth.client.stage() == WatchClient::Stage::Ended; }));
    EXPECT_EQ(ninth.client.ending(), WatchClient::Ending::Refused);
    EXPECT_EQ(ninth.client.message(), "THAT GAME ALREADY HAS ITS 8 WATCHERS");

    // The one leaving stays in the audience and goes on being ticked, which keeps the later
    // indexes unchanged.
    audience.front()->client.leave();
    audience.push_back(std::make_unique<Onlooker>(host->match.port(), 9));
    const Onlooker& tenth = *audience.back();
    ASSERT_TRUE(runWith(*host, *joiner, audience, [&] { return tenth.watching() && host->confirmed() >= 600; }));
    EXPECT_EQ(host->match.stage(), OnlineMatch::Stage::Playing);
    EXPECT_EQ(joiner->match.stage(), OnlineMatch::Stage::Playing);
    EXPECT_EQ(upTo(host->trace, 600), upTo(joiner->trace, 600));
    // The players reaching 600 does not mean the watchers have, so one from the original audience
    // is waited for before the comparison.
    ASSERT_TRUE(runWith(*host, *joiner, audience, [&] { return audience[1]->heldEnd() >= 600; }));
    // Starts at 1 because the front one left; the refused ninth is passed over by the watching()
    // check.
    for (size_t i = 1; i < audience.size(); ++i) {
        if (audience[i]->watching()) expectHoldsTheMatch(*audience[i], *host);
    }
}

TEST(Watching, AtTheEndOfTheMatchAWatcherGetsEveryFrameThenHearsItIsOver) {
    auto host = startHost();
    auto joiner = startJoiner(host->match.port(), joinSettings(0));
    Onlookers audience;
    audience.push_back(std::make_unique<Onlooker>(host->match.port(), 0));
    ASSERT_TRUE(runWith(*host, *joiner, audience, [&] { return host->confirmed() >= 300 && audience[0]->watching(); }));
    host->match.leave();
    // Taken after leaving, as the final count the watcher must reach exactly.
    const uint32_t confirmed = host->confirmed();
    const Onlooker& o = *audience[0];
    // Both machines keep running after the host has left, so that the remaining frames and the
    // ending can still be delivered.
    ASSERT_TRUE(runWith(*host, *joiner, audience, [&] { return o.client.stage() == WatchClient::Stage::Ended; }));
    EXPECT_EQ(o.client.ending(), WatchClient::Ending::Over);
    EXPECT_EQ(o.client.message(), "THE MATCH IS OVER");
    EXPECT_EQ(o.heldEnd(), confirmed);
    expectHoldsTheMatch(o, *host);
}

// A game read from the network is run only if a match could be in it.
TEST(Watching, AGameFromTheHostIsRunOnlyIfAMatchCouldBeInIt) {
    GameState fresh = newGame(5, 3);
    // The untouched game has to pass first; only then does a refusal below come from the one thing
    // spoiled.
    EXPECT_TRUE(plausibleLiveGame(fresh));
    struct Case {
        const char* what;
        void (*spoil)(GameState&);
    };
    // Each entry spoils a single field, so a check that went missing shows up under its own name.
    // Limits are crossed closely where they can be: lastCell + 1, winsForMatch + 1.
    const Case cases[] = {
        {"an action past the table", [](GameState& g) { g.players[0].action = actionCount; }},
        {"a fighter off the lane", [](GameState& g) { g.players[1].pos = lane::lastCell + 1; }},
        {"an unknown phase", [](GameState& g) { g.referee.phase = MatchOver + 1; }},
        {"too many wins", [](GameState& g) { g.referee.redWins = winsForMatch + 1; }},
        {"a bullet of no side",
         [](GameState& g) {
             g.bullets.push_back({3, static_cast<Side>(2), 10});
         }},
        {"a generator index past its state", [](GameState& g) { g.random.index = RandomGenerator::stateSize + 2; }},
        {"an unknown scene", [](GameState& g) { g.scene = static_cast<Scene>(2); }},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so that damage from one cannot cause the refusal of the next.
        GameState g = fresh;
        c.spoil(g);
        EXPECT_FALSE(plausibleLiveGame(g)) << c.what;
    }
}

}  // namespace
