// The lobby's rooms, its rate limit and its relay, apart from the network.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lobby/lobby.h"
#include "lobby/options.h"
#include "lobby/rate_limit.h"
#include "lobby/relay.h"
#include "online/lobby_protocol.h"

namespace {

using Verdict = RateLimiter::Verdict;
using Action = RelayTable::Action::Kind;

// A source may take three at once and then regains one each 1000 ms. The first refusal after an
// allowed take is FirstLimited and later ones are Limited, so a caller can log once for each run
// of refusals.
TEST(RateLimit, ABurstThenOneAnIntervalAndOneLogLineAnEpisode) {
    RateLimiter limiter(16, {3, 1000});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take(1, 0), Verdict::Allowed) << i;
    EXPECT_EQ(limiter.take(1, 0), Verdict::FirstLimited);
    // At 999 ms no whole allowance has come back. At 1000 ms exactly one has, and taking it ends
    // the first episode, so the next refusal is FirstLimited again.
    EXPECT_EQ(limiter.take(1, 999), Verdict::Limited);
    EXPECT_EQ(limiter.take(2, 999), Verdict::Allowed);  // another address has its own
    EXPECT_EQ(limiter.take(1, 1000), Verdict::Allowed);
    EXPECT_EQ(limiter.take(1, 1000), Verdict::FirstLimited);
    // Three intervals of silence make the burst whole again.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take(1, 4000), Verdict::Allowed) << i;
    EXPECT_EQ(limiter.take(1, 4000), Verdict::FirstLimited);
}

TEST(RateLimit, AFullTableRefusesNewcomersUntilItCanForget) {
    // Room for four sources, with a burst of two each. At time 0 all four have spent one, so none
    // can be dropped without losing count of what it used, and the fifth is turned away.
    RateLimiter limiter(4, {2, 1000});
    for (uint32_t a = 1; a <= 4; ++a) EXPECT_EQ(limiter.take(a, 0), Verdict::Allowed);
    EXPECT_EQ(limiter.take(5, 0), Verdict::Limited);
    EXPECT_EQ(limiter.sources(), 4u);
    EXPECT_EQ(limiter.take(1, 10), Verdict::Allowed);  // one already known goes on
    // Once their allowances are whole, the table forgets them.
    EXPECT_EQ(limiter.take(5, 3000), Verdict::Allowed);
    EXPECT_LE(limiter.sources(), 4u);
}

struct RelayFixture : testing::Test {
    // Two ports from 30000 up. The limits, as the tests below use them, are 1000 bytes a second
    // for a match, 10000 ms to get both sides bound, 15000 ms of idleness and 1500 bytes for one
    // datagram.
    RelayTable relays{30000, 2, RelayTable::Limits{1000, 10000, 15000, 1500}};
    lobby::Token token{{1, 2, 3}};
    lobby::Endpoint host{0x01010101, 1000}, joiner{0x02020202, 2000}, stranger{0x03030303, 3000};
    std::vector<uint8_t> payload = std::vector<uint8_t>(100, 0x11);

    std::vector<uint8_t> bind(lobby::Side side, lobby::Token t) {
        return lobby::encode(lobby::RawDatagram{lobby::RawKind::Bind, t, side});
    }
    // The time defaults to 0, so tests that do not turn on time stay at one moment.
    RelayTable::Action send(size_t slot, lobby::Endpoint from, const std::vector<uint8_t>& bytes, int64_t now = 0) {
        return relays.datagram(slot, from, bytes.data(), bytes.size(), now);
    }
    // Opens a slot and binds both sides from their own addresses. The two binds do not count
    // against the byte allowance or in the slot's total, as the tests that start from here show.
    size_t openBound() {
        const size_t slot = relays.open(token, 0).value();
        send(slot, host, bind(lobby::Side::Host, token));
        send(slot, joiner, bind(lobby::Side::Joiner, token));
        return slot;
    }
};

// Goes through the slot's states in order: nobody bound, the host alone, a bind with a wrong
// token, then both bound. A payload is dropped until the last of these, so the order of the sends
// matters.
TEST_F(RelayFixture, OnlyTheTwoBoundEndsOfOneMatchAreRelayed) {
    const size_t slot = relays.open(token, 0).value();
    EXPECT_EQ(relays.port(slot), 30000 + slot);
    EXPECT_EQ(relays.open(token, 0), slot) << "both players asking share one port";
    EXPECT_EQ(send(slot, host, payload).kind, Action::Drop) << "nobody bound yet";

    const RelayTable::Action answer = send(slot, host, bind(lobby::Side::Host, token));
    ASSERT_EQ(answer.kind, Action::Answer);
    // The answer goes back to where the bind came from, and that address is from then on the
    // host's end.
    EXPECT_EQ(answer.to, host);
    const auto bound = lobby::decodeRaw(answer.answer.data(), answer.answer.size());
    ASSERT_TRUE(bound && bound->kind == lobby::RawKind::Bound);
    EXPECT_EQ(send(slot, host, payload).kind, Action::Drop) << "the other side is not bound yet";

    lobby::Token wrong = token;
    // One bit changed in byte 15 leaves the earlier bytes equal, so comparing just the start of
    // the token would not pass.
    wrong[15] ^= 1;
    EXPECT_EQ(send(slot, stranger, bind(lobby::Side::Joiner, wrong)).kind, Action::Drop);
    // The refused bind must have left the joiner's side free. The forwards below, which go to
    // joiner, prove that this bind took it.
    send(slot, joiner, bind(lobby::Side::Joiner, token));

    RelayTable::Action a = send(slot, host, payload);
    EXPECT_EQ(a.kind, Action::Forward);
    EXPECT_EQ(a.to, joiner);
    a = send(slot, joiner, payload);
    EXPECT_EQ(a.kind, Action::Forward);
    EXPECT_EQ(a.to, host);
    EXPECT_EQ(send(slot, stranger, payload).kind, Action::Drop);
    // An end is an address and a port together, so the host's address with port 1001 in place of
    // 1000 is a stranger.
    EXPECT_EQ(send(slot, {host.host, 1001}, payload).kind, Action::Drop) << "another port of the same machine";
    const std::vector<uint8_t> huge(1501, 0);
    EXPECT_EQ(send(slot, host, huge).kind, Action::Drop);
}

// The allowance belongs to the match and both directions draw on it. The host spends all 1000
// bytes at time 0, and 500 ms later 500 bytes are back, enough for five datagrams from the joiner.
// An allowance for each side would let ten through.
TEST_F(RelayFixture, BytesASecondAreCappedPerMatch) {
    const size_t slot = openBound();
    int passed = 0;
    for (int i = 0; i < 50; ++i) passed += send(slot, host, payload, 0).kind == Action::Forward;
    EXPECT_EQ(passed, 10);  // 1000 bytes a second, 100 a datagram
    passed = 0;
    for (int i = 0; i < 50; ++i) passed += send(slot, joiner, payload, 500).kind == Action::Forward;
    EXPECT_EQ(passed, 5) << "half a second later, half the allowance";
}

TEST_F(RelayFixture, SlotsEndWhenUnboundOrIdleAndAreThenFree) {
    const size_t idle = openBound();
    // Another token is needed to take the second slot, since opening with the first would give
    // back the slot it already has.
    const lobby::Token other{{9}};
    const size_t unbound = relays.open(other, 0).value();
    EXPECT_FALSE(relays.open(lobby::Token{{7}}, 0).has_value()) << "two slots, both taken";

    // This payload restarts the idle clock, so the bound slot may stay silent until 24000.
    send(idle, host, payload, 9000);
    // One ms past the 10000 ms allowed for binding. The other slot is just as old, but being bound
    // it goes by the idle limit.
    auto closed = relays.expire(10001);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].slot, unbound);
    EXPECT_FALSE(closed[0].bound);

    // The last payload was at 9000, so this is 15001 ms of silence.
    closed = relays.expire(24001);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].slot, idle);
    EXPECT_EQ(closed[0].bytes, payload.size());
    EXPECT_EQ(relays.inUse(), 0u);
    // The bindings end with the slot: the host's datagram, forwarded before, is dropped, and the
    // port can go to a new token.
    EXPECT_EQ(send(idle, host, payload, 24002).kind, Action::Drop);
    EXPECT_TRUE(relays.open(lobby::Token{{7}}, 24002).has_value());
}

// The lobby with three connections: a host, a joiner, a stranger.
struct LobbyFixture : testing::Test {
    // A single port, so a relay that is granted is always 30000.
    RelayTable relays{30000, 1, RelayTable::Limits{}};
    std::vector<std::string> log;
    // Only these limits differ from the defaults. Members are initialised in the order they are
    // declared, and lobby is built from relays, limits and log, so it has to stay below them.
    LobbyLimits limits = [] {
        LobbyLimits l;
        l.maxRooms = 2;
        l.roomsPerAddress = 2;
        l.lookups = {3, 1000};
        return l;
    }();
    Lobby lobby{limits, relays, [this](const std::string& line) { log.push_back(line); }};
    const PeerId host = 1, joiner = 2, stranger = 3;
    const lobby::Endpoint hostAt{0x01010101, 1000}, joinerAt{0x02020202, 2000}, strangerAt{0x03030303, 3000};
    // The address the host reports for itself, as opposed to hostAt, which is where the lobby sees
    // it connect from.
    const lobby::Endpoint hostHome{0x0201000A, 1000};

    // The three connect without connect data, which makes them games that are not greeted with
    // Features.
    void SetUp() override {
        lobby.connected(host, hostAt, 0);
        lobby.connected(joiner, joinerAt, 0);
        lobby.connected(stranger, strangerAt, 0);
    }
    // Encodes the message as a client would and hands over the bytes, so the lobby's own decoding
    // is part of what is tested.
    template <class M>
    void say(PeerId from, const M& m, int64_t now = 0) {
        const std::vector<uint8_t> bytes = lobby::encode(m);
        lobby.received(from, bytes.data(), bytes.size(), now);
    }
    // What the lobby said since last asked, decoded, to whom.
    std::vector<std::pair<PeerId, lobby::Decoded>> said() {
        std::vector<std::pair<PeerId, lobby::Decoded>> out;
        for (const Lobby::Outgoing& o : lobby.takeOutgoing()) {
            // An entry without bytes just closes a connection and is left out. Tests that look for
            // a close call takeOutgoing themselves.
            if (!o.bytes.empty()) out.emplace_back(o.peer, lobby::decode(o.bytes.data(), o.bytes.size()));
        }
        return out;
    }
    // Takes the answer off the queue, so that what a test reads next comes after the room was
    // opened. EXPECT is used because ASSERT cannot leave a function that returns a value. With no
    // answer the code is empty.
    std::string openRoom() {
        say(host, lobby::Open{{hostHome}});
        auto answers = said();
        EXPECT_EQ(answers.size(), 1u);
        return answers.empty() ? "" : answers[0].second.room.code;
    }
    // Takes everything waiting, to other peers too, and gives the first refusal sent to this one.
    // With none it gives Malformed, which no test here expects, so silence fails the comparison.
    lobby::Reason refusal(PeerId to) {
        for (auto& [peer, d] : said()) {
            if (peer == to && d.kind == lobby::Decoded::Kind::Refusal) return d.refusal.reason;
        }
        return lobby::Reason::Malformed;
    }
};

TEST_F(LobbyFixture, AJoinerIsIntroducedToTheHostAndEachLearnsTheOther) {
    const std::string code = openRoom();
    // The code must already be in the form readCode gives, so a player who types it back gets the
    // same room.
    ASSERT_EQ(lobby::readCode(code).value_or(""), code);
    say(joiner, lobby::Join{code, {}});
    auto answers = said();
    // The host's introduction is queued first and the joiner's second, and the checks below go by
    // that order.
    ASSERT_EQ(answers.size(), 2u);
    const auto& [toHost, hostHears] = answers[0];
    const auto& [toJoiner, joinerHears] = answers[1];
    EXPECT_EQ(toHost, host);
    EXPECT_EQ(toJoiner, joiner);
    ASSERT_EQ(hostHears.kind, lobby::Decoded::Kind::Introduction);
    ASSERT_EQ(joinerHears.kind, lobby::Decoded::Kind::Introduction);
    EXPECT_TRUE(hostHears.introduction.youHost);
    EXPECT_FALSE(joinerHears.introduction.youHost);
    EXPECT_EQ(hostHears.introduction.peerPublic, joinerAt);
    EXPECT_EQ(joinerHears.introduction.peerPublic, hostAt);
    // The joiner hears the host's home address though their public addresses differ. Watchers are
    // treated otherwise, as their test below shows.
    EXPECT_EQ(joinerHears.introduction.peerLocals, std::vector<lobby::Endpoint>{hostHome});
    EXPECT_EQ(hostHears.introduction.token, joinerHears.introduction.token);

    // One joiner fills the room; the code stays valid but the next one is refused.
    say(stranger, lobby::Join{code, {}});
    EXPECT_EQ(refusal(stranger), lobby::Reason::RoomTaken);
}

// A host's router forwards an address of its own public IP: a joiner that
// reads it is told it beside the others, whether it came before or after the
// join; one of another IP would aim joiners' punches at a third party, and
// a game of before (connect data 0) is sent nothing it cannot read.
TEST_F(LobbyFixture, AHostsForwardedAddressIsOneMoreForTheJoinerToPunch) {
    using Kind = lobby::Decoded::Kind;
    // The first differs from the host's own address in the port alone, the second has the
    // stranger's address. The lobby compares the address and lets the port vary.
    const lobby::Endpoint forwarded{hostAt.host, 5555}, thirdParty{strangerAt.host, 5555};
    EXPECT_TRUE(said().empty()) << "a game of before hears nothing new on connecting";
    struct Case {
        const char* what;
        uint32_t joinerReads;
        bool mappedBeforeJoin;
        bool candidateTold;
    } cases[] = {
        {"told before the join", lobby::readsMapped, true, true},
        {"told after the join", lobby::readsMapped, false, true},
        {"a joiner of before", 0, true, false},
    };
    for (const Case& c : cases) {
        // Connects the two anew with this case's connect data, since SetUp gave none.
        lobby.connected(host, hostAt, 0, lobby::readsMapped);
        lobby.connected(joiner, joinerAt, 0, c.joinerReads);
        auto greeted = said();
        // The host reads mapped addresses in every case and is greeted first. The joiner is
        // greeted only when it reads them too, hence two or one.
        ASSERT_EQ(greeted.size(), c.joinerReads != 0 ? 2u : 1u) << c.what;
        EXPECT_EQ(greeted[0].second.kind, Kind::Features) << c.what;
        const std::string code = openRoom();
        // An address of another IP gets no reply, only the log line looked for after the loop.
        say(host, lobby::Mapped{thirdParty});
        EXPECT_TRUE(said().empty()) << c.what;
        // Before the join there is nobody to tell, so the lobby keeps the address without a word.
        // After it, the same message goes on to the joiner at once. Both orders end in the same
        // three answers.
        if (c.mappedBeforeJoin) say(host, lobby::Mapped{forwarded});
        EXPECT_TRUE(said().empty()) << c.what;
        say(joiner, lobby::Join{code, {}});
        if (!c.mappedBeforeJoin) say(host, lobby::Mapped{forwarded});
        const auto answers = said();
        // Leaving closes the room, so the next case starts without it. It happens before the
        // checks because a case may leave the loop body early.
        lobby.disconnected(host);
        lobby.disconnected(joiner);
        ASSERT_EQ(answers.size(), c.candidateTold ? 3u : 2u) << c.what;
        const lobby::Decoded& intro = answers[1].second;
        ASSERT_EQ(intro.kind, Kind::Introduction) << c.what;
        EXPECT_EQ(intro.introduction.peerPublic, hostAt) << c.what;
        if (!c.candidateTold) continue;
        const auto& [to, candidate] = answers[2];
        EXPECT_EQ(to, joiner) << c.what;
        ASSERT_EQ(candidate.kind, Kind::Candidate) << c.what;
        EXPECT_EQ(candidate.candidate.address, forwarded) << c.what;
        // The candidate carries the introduction's token, which ties the address to the match the
        // joiner is already in.
        EXPECT_EQ(candidate.candidate.token, intro.introduction.token) << c.what;
    }
    // The port is 5555 in both addresses, so the text looked for is told apart by the IP.
    EXPECT_NE(std::find_if(
                  log.begin(), log.end(),
                  [](const std::string& l) { return l.find("3.3.3.3:5555 as its own: ignored") != std::string::npos; }),
              log.end());
}

// A watcher finds the match by its code, and the host hears where the
// watcher is, with one token for the two to punch with. Home addresses go
// only between two behind one router.
TEST_F(LobbyFixture, AWatcherAndTheHostAreIntroducedByTheCode) {
    const std::string code = openRoom();
    say(joiner, lobby::Join{code, {}});
    // Throws away the two introductions, so that the answers read in the loop start with the first
    // look-up's.
    said();
    const lobby::Endpoint strangerHome{0x0301000A, 3000};
    // The neighbour shares the host's public address under another port, which is how two machines
    // behind one router look to the lobby.
    const lobby::Endpoint neighbourAt{hostAt.host, 4000}, neighbourHome{0x0501000A, 4000};
    const PeerId neighbour = 4;
    lobby.connected(neighbour, neighbourAt, 0);
    struct Case {
        PeerId watcher;
        lobby::Endpoint at, home;
        bool homesTold;
    };
    for (const Case& c :
         {Case{stranger, strangerAt, strangerHome, false}, Case{neighbour, neighbourAt, neighbourHome, true}}) {
        // Both watchers send a home address, so an empty list at the host means it was held back,
        // not that none was given.
        say(c.watcher, lobby::Lookup{code, {c.home}});
        const auto answers = said();
        ASSERT_EQ(answers.size(), 2u);
        const auto& [toWatcher, found] = answers[0];
        const auto& [toHost, coming] = answers[1];
        EXPECT_EQ(toWatcher, c.watcher);
        EXPECT_EQ(toHost, host);
        ASSERT_EQ(found.kind, lobby::Decoded::Kind::Found);
        ASSERT_EQ(coming.kind, lobby::Decoded::Kind::WatcherComing);
        // A room that already has its joiner can still be looked up, and the answer says that play
        // is on.
        EXPECT_TRUE(found.found.playing);
        EXPECT_EQ(found.found.hostPublic, hostAt);
        EXPECT_EQ(coming.watcherComing.watcherPublic, c.at);
        EXPECT_EQ(found.found.token, coming.watcherComing.token);
        EXPECT_EQ(found.found.hostLocals.empty(), !c.homesTold);
        EXPECT_EQ(coming.watcherComing.watcherLocals.empty(), !c.homesTold);
    }
    // With no direct path, the watcher and the host get a relay of their
    // own: nobody else, and not once the room is gone.
    say(stranger, lobby::Lookup{code, {}}, 2000);
    // The first answer is the watcher's Found. This look-up's token is the one that the requests
    // below must present.
    const lobby::Token watchToken = said()[0].second.found.token;
    // The joiner plays in this very room, but the token introduced the stranger and the host, so
    // knowing it does not help.
    say(joiner, lobby::RelayRequest{watchToken});
    EXPECT_TRUE(said().empty());
    say(stranger, lobby::RelayRequest{watchToken});
    const auto offers = said();
    ASSERT_EQ(offers.size(), 2u);
    // The host did not ask, yet it is offered the relay as well, since both ends have to bind.
    EXPECT_EQ(offers[0].first, host);
    EXPECT_EQ(offers[1].first, stranger);
    for (const auto& [peer, d] : offers) {
        ASSERT_EQ(d.kind, lobby::Decoded::Kind::Relay);
        EXPECT_EQ(d.relay.token, watchToken);
    }
    EXPECT_EQ(relays.inUse(), 1u);
    say(neighbour, lobby::Lookup{code, {}}, 3000);
    const lobby::Token later = said()[0].second.found.token;
    lobby.disconnected(host);
    say(neighbour, lobby::RelayRequest{later});
    EXPECT_TRUE(said().empty()) << "the room closed with its host";
}

// The right to a relay rests on being one of the two introduced with the token. The stranger sends
// the correct one and gets neither an answer nor a port.
TEST_F(LobbyFixture, OnlyThePlayersOfAMatchGetItsRelay) {
    const std::string code = openRoom();
    say(joiner, lobby::Join{code, {}});
    const lobby::Token token = said()[0].second.introduction.token;
    say(stranger, lobby::RelayRequest{token});
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(relays.inUse(), 0u);

    say(joiner, lobby::RelayRequest{token});
    auto answers = said();
    ASSERT_EQ(answers.size(), 2u) << "both players hear of it";
    for (auto& [peer, d] : answers) {
        ASSERT_EQ(d.kind, lobby::Decoded::Kind::Relay);
        EXPECT_EQ(d.relay.port, 30000);
    }
    // The second player's request finds the port already opened for the token. Both are told
    // again, so the order in which the two ask does not matter.
    say(host, lobby::RelayRequest{token});
    EXPECT_EQ(said().size(), 2u);
    EXPECT_EQ(relays.inUse(), 1u) << "asking twice opens one port";
}

TEST_F(LobbyFixture, RoomsEndWithTheirHostOrAfterTheIdleLimit) {
    std::string code = openRoom();
    lobby.disconnected(host);
    say(joiner, lobby::Join{code, {}});
    // A code whose room has closed is answered like one that never existed.
    EXPECT_EQ(refusal(joiner), lobby::Reason::NoSuchRoom);
    EXPECT_EQ(lobby.rooms(), 0u);

    lobby.connected(host, hostAt, 0);
    code = openRoom();
    // The room was opened at time 0, so this is one ms past the limit.
    lobby.tick(limits.roomIdleMs + 1);
    bool closed = false;
    // Reads the raw queue, because said() would drop a close that carries no bytes.
    for (const Lobby::Outgoing& o : lobby.takeOutgoing()) closed |= o.peer == host && o.close;
    EXPECT_TRUE(closed);
    EXPECT_EQ(lobby.rooms(), 0u);
}

TEST_F(LobbyFixture, RoomsAreBoundedInAllAndPerAddress) {
    openRoom();
    // Peers 4 and 5 come from the host's address. The fixture sets both bounds to two, so peer 4
    // gets the second room and peer 5 asks for one too many.
    lobby.connected(4, hostAt, 0);
    say(4, lobby::Open{});
    EXPECT_EQ(said()[0].second.kind, lobby::Decoded::Kind::Room);
    lobby.connected(5, hostAt, 0);
    say(5, lobby::Open{});
    EXPECT_EQ(refusal(5), lobby::Reason::Full);
}

TEST_F(LobbyFixture, LookUpsAreLimitedPerAddress) {
    const std::string code = openRoom();
    // A look-up that finds nothing still uses up one of the three allowed.
    for (int i = 0; i < 3; ++i) say(stranger, lobby::Lookup{"222222", {}});
    EXPECT_EQ(said().size(), 3u);
    say(stranger, lobby::Lookup{code, {}});
    EXPECT_EQ(refusal(stranger), lobby::Reason::TooMany) << "even the right code, once over the limit";
    // Join draws on the same allowance as Lookup, so changing the kind of message gives no further
    // tries.
    say(stranger, lobby::Join{code, {}});
    EXPECT_EQ(refusal(stranger), lobby::Reason::TooMany);
    say(joiner, lobby::Join{code, {}});
    EXPECT_EQ(said().size(), 2u) << "another address is introduced";
    // One allowance comes back each 1000 ms, and the refused tries in between have not pushed that
    // back.
    say(stranger, lobby::Lookup{code, {}}, 1000);
    EXPECT_EQ(said()[0].second.kind, lobby::Decoded::Kind::Found) << "a second later, one more";
}

TEST_F(LobbyFixture, AConnectionThatTalksOnIsClosed) {
    // One look-up each 1000 ms stays within the rate limit, so the count of messages alone decides
    // what follows.
    for (size_t i = 0; i < limits.messagesPerConnection; ++i) say(stranger, lobby::Lookup{"222222", {}}, 1000 * i);
    EXPECT_EQ(lobby.takeOutgoing().size(), limits.messagesPerConnection);
    // The first message over the count closes the connection, and the second finds it closed.
    // Together they leave a single entry, a close without bytes.
    say(stranger, lobby::Lookup{"222222", {}}, 1000000);
    say(stranger, lobby::Lookup{"222222", {}}, 1000000);
    const std::vector<Lobby::Outgoing> out = lobby.takeOutgoing();
    ASSERT_EQ(out.size(), 1u) << "closed, and nothing more is answered";
    EXPECT_TRUE(out[0].close && out[0].bytes.empty());
}

TEST_F(LobbyFixture, AnUnreadableMessageOrAnotherVersionEndsTheConnection) {
    const std::vector<uint8_t> garbage = {1, 2, 3};
    lobby.received(stranger, garbage.data(), garbage.size(), 0);
    std::vector<uint8_t> other = lobby::encode(lobby::Open{});
    // Byte 5 of a message holds the protocol version.
    other[5] = static_cast<uint8_t>(lobby::version + 1);
    lobby.received(joiner, other.data(), other.size(), 0);
    const std::vector<Lobby::Outgoing> out = lobby.takeOutgoing();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].close && out[1].close);
    // Another version is told the reason along with the close. For the garbage, only the close is
    // checked.
    EXPECT_EQ(lobby::decode(out[1].bytes.data(), out[1].bytes.size()).refusal.reason, lobby::Reason::Version);
}

// A value may follow its switch as the next argument or after an equals sign, and --web-origin may
// be given more than once. A refused line must have the switch at fault in its error, so the user
// can find it.
TEST(LobbyOptions, AMalformedCommandLineNamesTheSwitch) {
    struct Case {
        std::vector<std::string> args;
        const char* named;  // nullptr: accepted
    } cases[] = {
        {{}, nullptr},
        {{"--port", "9000", "--relay-ports=9001-9010", "--max-rooms", "10", "--code-prefix", "q"}, nullptr},
        {{"--port", "0"}, "--port"},
        {{"--port", "65536"}, "--port"},
        {{"--port"}, "--port"},
        {{"--relay-ports", "9010-9001"}, "--relay-ports"},
        {{"--relay-ports", "27700-27800"}, "--relay-ports"},  // holds the lobby's own port
        {{"--max-rooms", "0"}, "--max-rooms"},
        {{"--code-prefix", "O"}, "--code-prefix"},
        {{"--code-prefix", "AB"}, "--code-prefix"},
        {{"--bind", "192.0.2.300"}, "--bind"},
        {{"--bind", "lobby.example.net"}, "--bind"},  // an address of this machine, not a name
        {{"--verbose"}, "--verbose"},
        {{"--web", "/", "--http-port", "8081", "--web-origin", "http://a.example",
          "--web-origin=https://b.example:8443/"},
         nullptr},
        {{"--web", "/no/such/folder"}, "--web"},
        {{"--web", "/", "--http-port", "0"}, "--http-port"},
        {{"--http-port", "8080"}, "--http-port"},  // only with --web
        {{"--web-origin", "https://a.example"}, "--web-origin"},
        {{"--web", "/", "--web-origin", "a.example"}, "--web-origin"},
        {{"--web", "/", "--web-origin", "https://a.example/page"}, "--web-origin"},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so nothing accepted earlier carries over.
        LobbyOptions o;
        std::string error;
        const bool ok = parseLobbyOptions(c.args, o, error);
        if (c.named == nullptr) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
        }
    }
    LobbyOptions o;
    std::string error;
    ASSERT_TRUE(parseLobbyOptions({"--relay-ports", "9001-9010", "--code-prefix", "q", "--bind=192.0.2.7"}, o, error));
    // C0, 00, 02 and 07 are 192, 0, 2 and 7. The address is kept in network byte order.
    EXPECT_EQ(o.bindAddress, htonl(0xC0000207));
    EXPECT_EQ(o.firstRelayPort, 9001);
    // Both ends of the range count: 9001 to 9010 is ten ports.
    EXPECT_EQ(o.relayPorts, 10);
    // A lower-case prefix is accepted and stored in upper case.
    EXPECT_EQ(o.limits.codePrefix, 'Q');
    EXPECT_TRUE(o.web.folder.empty());  // no web side unless asked

    ASSERT_TRUE(parseLobbyOptions({"--web", "/", "--web-origin", "HTTPS://B.example:8443/"}, o, error));
    EXPECT_EQ(o.web.folder, "/");
    // No --http-port was given, so this is the default.
    EXPECT_EQ(o.web.port, 8080);
    // Scheme and host are put in lower case and the final slash is dropped, while the port stays.
    // An origin kept as typed would not equal the browser's text.
    EXPECT_EQ(o.web.origins, std::vector<std::string>{"https://b.example:8443"});  // as a browser writes Origin
}

}  // namespace
