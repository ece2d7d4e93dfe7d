// The lobby's side for browsers apart from the network: the reader of the
// pages' messages, the files served, and browsers' rooms beside games' rooms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lobby/ice_servers.h"
#include "lobby/lobby.h"
#include "lobby/relay.h"
#include "lobby/web_files.h"
#include "lobby/web_message.h"
#include "lobby/web_rooms.h"
#include "online/lobby_protocol.h"

namespace {

using Kind = WebRequest::Kind;

TEST(WebMessage, OneSpellingOfEachRequestAndNothingElse) {
    // The longest blob a page may send; the rows below try it at exactly this length and at one
    // byte more.
    const std::string longest(maxSignalBlob, 'x');
    struct Case {
        // A std::string and not a char pointer, because two rows hold a zero byte. They give their
        // length explicitly, as in "SIGNAL a\0b" with 10, since a plain literal would be cut at
        // the zero.
        std::string text;
        Kind kind;
        std::string argument;  // the code or the blob
    } cases[] = {
        {"OPEN", Kind::Open, ""},
        {"LEAVE", Kind::Leave, ""},
        {"JOIN K7M2QX", Kind::Join, "K7M2QX"},
        {"SIGNAL v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n\t{\"candidate\":\"x\"}", Kind::Signal,
         "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n\t{\"candidate\":\"x\"}"},
        {"SIGNAL " + longest, Kind::Signal, longest},
        {"SIGNAL " + longest + "x", Kind::Malformed, ""},  // one byte over
        {"", Kind::Malformed, ""},
        {"open", Kind::Malformed, ""},
        {"OPEN ", Kind::Malformed, ""},
        {" OPEN", Kind::Malformed, ""},
        {"OPENX", Kind::Malformed, ""},
        {"LEAVE\n", Kind::Malformed, ""},
        {"JOIN k7m2qx", Kind::Malformed, ""},  // the page sends capitals
        {"JOIN K7M2Q", Kind::Malformed, ""},
        {"JOIN K7M2QXX", Kind::Malformed, ""},
        {"JOIN K7M2Q0", Kind::Malformed, ""},  // 0 is no code character
        {"JOIN  K7M2QX", Kind::Malformed, ""},
        {"JOIN", Kind::Malformed, ""},
        {"SIGNAL", Kind::Malformed, ""},
        {"SIGNAL ", Kind::Malformed, ""},
        {std::string("SIGNAL a\0b", 10), Kind::Malformed, ""},
        {"SIGNAL caf\xc3\xa9", Kind::Malformed, ""},
        {"SIGNAL \x7f", Kind::Malformed, ""},
        {std::string("OPEN\0", 5), Kind::Malformed, ""},
    };
    for (const Case& c : cases) {
        const WebRequest r = decodeWebRequest(c.text);
        // Only the first 40 characters are printed, or a failure on the longest blob would flood
        // the output.
        EXPECT_EQ(r.kind, c.kind) << c.text.substr(0, 40);
        if (r.kind == Kind::Malformed) continue;
        // OPEN and LEAVE carry nothing, so for them this checks that the blob stayed empty.
        EXPECT_EQ(r.kind == Kind::Join ? r.code : r.blob, c.argument);
        // Encoding the request again must give the same bytes. This is what makes the spelling
        // unique: had decode accepted a second form of a request, it would come back different
        // here.
        EXPECT_EQ(encodeWebRequest(r), c.text);
    }
}

TEST(WebFiles, TypesAndTheGzipOfAnAcceptEncoding) {
    // The type follows from the ending after the dot. A name without a dot, even "html" itself,
    // falls back to plain bytes.
    const std::pair<const char*, const char*> types[] = {
        {"index.html", "text/html; charset=utf-8"}, {"index.js", "application/javascript"},
        {"index.wasm", "application/wasm"},         {"index.data", "application/octet-stream"},
        {"keys.txt", "text/plain; charset=utf-8"},  {"favicon.png", "image/png"},
        {"README", "application/octet-stream"},     {"html", "application/octet-stream"},
    };
    for (const auto& [name, type] : types) EXPECT_EQ(contentType(name), std::string(type)) << name;
    // Encodings are compared as whole names, so "gzipped" does not count, while the old name
    // "x-gzip" does. A weight of 0 means the browser refuses gzip, although the word is in the
    // header.
    const std::pair<const char*, bool> encodings[] = {
        {"gzip", true},     {"gzip, deflate, br", true}, {"deflate, gzip;q=0.5", true}, {"x-gzip", true},
        {"", false},        {"deflate, br", false},      {"gzip;q=0", false},           {"identity", false},
        {"gzipped", false}, {"*;q=0, br", false},
    };
    for (const auto& [header, accepted] : encodings) EXPECT_EQ(acceptsGzip(header), accepted) << header;
}

// The folder as it is at start, and nothing outside it whatever the path says.
TEST(WebFiles, OnlyTheFolderIsServedAndWhatGainsIsGzipped) {
    namespace fs = std::filesystem;
    // The process id keeps two test runs at the same time out of each other's folder; remove_all
    // below clears what an earlier run with the same id may have left.
    const fs::path top = fs::temp_directory_path() / ("lobby_web_files." + std::to_string(getpid()));
    fs::remove_all(top);
    fs::create_directories(top / "site" / "sub");
    const auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; };
    write(top / "site" / "index.html", std::string(4000, 'a'));
    write(top / "site" / "sub" / "keys.txt", "120 W down\n");
    write(top / "site" / ".hidden", "x");
    write(top / "secret.txt", "not for the web");
    // One link leads out of the served folder and the next stays within it. Links are thus judged
    // by where they end, not refused altogether.
    fs::create_symlink(top / "secret.txt", top / "site" / "out.txt");
    fs::create_symlink(top / "site" / "sub" / "keys.txt", top / "site" / "in.txt");

    WebFiles files;
    std::string error;
    ASSERT_TRUE(files.load((top / "site").string(), error)) << error;
    // find returns a pointer to the stored file, or null. Comparing pointers below shows that "/",
    // "/index.html" and a path with a query all lead to the same entry.
    const WebFiles::File* index = files.find("/");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->type, "text/html; charset=utf-8");
    ASSERT_TRUE(index->gzipped.has_value());
    // 4000 equal letters shrink to almost nothing, whereas the 11 bytes of keys.txt would grow
    // under gzip's own header and are kept plain only.
    EXPECT_LT(index->gzipped->size(), 100u);
    EXPECT_EQ(files.find("/index.html"), index);
    EXPECT_EQ(files.find("/?arg=--seed&arg=7"), index);
    ASSERT_NE(files.find("/sub/keys.txt"), nullptr);
    EXPECT_FALSE(files.find("/sub/keys.txt")->gzipped.has_value());  // too small to gain
    EXPECT_NE(files.find("/in.txt"), nullptr);                       // a link that stays inside
    for (const char* path : {"/out.txt", "/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt", "/.hidden",
                             "/sub", "/nothing.js", "", "//index.html"}) {
        EXPECT_EQ(files.find(path), nullptr) << path;
    }
    // Loading something that is not a folder fails, and the message must name the option the
    // operator has to correct.
    EXPECT_FALSE(files.load((top / "secret.txt").string(), error));
    EXPECT_NE(error.find("--web"), std::string::npos);
    fs::remove_all(top);
}

struct WebRoomsFixture : testing::Test {
    // Two relay ports in all, so a test can use them up with two bridges.
    RelayTable relays{30000, 2, RelayTable::Limits{}};
    std::vector<std::string> log;
    // Members are built in the order they are declared, and lobby takes relays, limits and a
    // callback that writes to log, so all three must stay above it. In the same way web must stay
    // below lobby, mail and webLimits.
    LobbyLimits limits = [] {
        LobbyLimits l;
        l.roomsPerAddress = 2;
        // A burst of 3 openings, then one more per 1000 ms. The tests call with time 0, so nothing
        // is refilled unless they pass a later time.
        l.openings = {3, 1000};
        return l;
    }();
    Lobby lobby{limits, relays, [this](const std::string& line) { log.push_back(line); }};
    WebLimits webLimits = [] {
        WebLimits l;
        l.connectionsPerAddress = 3;
        l.messagesPerConnection = 20;
        return l;
    }();
    // The post between the pages' side and the bridges. No bridge runs in these tests: they put a
    // bridge's words into toPage by hand and read from toGame what one would be given.
    BridgeMail mail;
    WebRooms web{lobby, mail, webLimits};
    // guest and stranger come from the same address, which matters for the limits per address.
    const lobby::Endpoint hostAt{0x01010101, 1000}, guestAt{0x02020202, 2000}, gameAt{0x03030303, 3000};
    const WebId host = 1, guest = 2, stranger = 3;

    void SetUp() override {
        web.connected(host, hostAt, 0);
        web.connected(guest, guestAt, 0);
        web.connected(stranger, guestAt, 0);
    }
    // What the pages were told since last asked: "1 ROOM K7M2QX", "2 PEER", "3 closed" ...
    std::vector<std::string> told() {
        // takeOutgoing empties the queue, so each call shows only what was said since the last
        // one. A test that skips a call finds the older lines mixed into its next answer.
        std::vector<std::string> out;
        for (const WebRooms::Outgoing& o : web.takeOutgoing()) {
            // One entry can hold both a text and the order to close. The text is listed first, as
            // the page is to read the reason before its connection ends.
            if (!o.text.empty()) out.push_back(std::to_string(o.id) + " " + o.text);
            if (o.close) out.push_back(std::to_string(o.id) + " closed");
        }
        return out;
    }
    std::string openRoom() {
        web.received(host, "OPEN", 0);
        const std::vector<std::string> answers = told();
        EXPECT_EQ(answers.size(), 1u);
        // "1 ROOM K7M2QX" has 13 characters and the code starts at index 7. Another answer gives
        // an empty code, not an exception from substr.
        return answers.empty() || answers[0].size() != 13 ? "" : answers[0].substr(7);
    }
};

TEST_F(WebRoomsFixture, TwoPagesMeetByCodeAndPassSignallingUntilOneLeaves) {
    const std::string code = openRoom();
    ASSERT_EQ(lobby::readCode(code).value_or(""), code);
    EXPECT_EQ(lobby.rooms(), 1u);  // the lobby's own table
    // Both pages hear PEER, the host first. Only from then on does a SIGNAL have someone to go to,
    // and it reaches the other page unchanged.
    web.received(guest, "JOIN " + code, 0);
    EXPECT_EQ(told(), (std::vector<std::string>{"1 PEER", "2 PEER"}));
    web.received(host, "SIGNAL offer", 0);
    web.received(guest, "SIGNAL answer", 0);
    EXPECT_EQ(told(), (std::vector<std::string>{"2 SIGNAL offer", "1 SIGNAL answer"}));
    // The room has its two players, so the stranger is refused, and a SIGNAL from a page without a
    // partner is refused as "alone". Neither refusal closes the connection.
    web.received(stranger, "JOIN " + code, 0);
    web.received(stranger, "SIGNAL hello", 0);
    EXPECT_EQ(told(), (std::vector<std::string>{"3 REFUSED taken", "3 REFUSED alone"}));

    web.received(guest, "LEAVE", 0);
    EXPECT_EQ(told(), std::vector<std::string>{"1 LEFT"});
    web.received(guest, "JOIN " + code, 0);  // a room stays taken once met, as a game's does
    EXPECT_EQ(told(), std::vector<std::string>{"2 REFUSED taken"});
    // The host's going ends the room in the lobby's table, so the same code that was "taken" a
    // moment ago is now unknown.
    web.disconnected(host);
    EXPECT_EQ(lobby.rooms(), 0u);
    web.received(guest, "JOIN " + code, 0);
    EXPECT_EQ(told(), std::vector<std::string>{"2 REFUSED no-such-room"});
}

// What the lobby told a game: the decoded messages, in order.
std::vector<lobby::Decoded> toGame(Lobby& lobby) {
    // The receivers' ids are dropped, so callers must empty the queue often enough to know whom
    // the messages were for. The parameter may share its name with the namespace, because a name
    // before :: is looked up among namespaces and types only.
    std::vector<lobby::Decoded> out;
    for (const Lobby::Outgoing& o : lobby.takeOutgoing()) out.push_back(lobby::decode(o.bytes.data(), o.bytes.size()));
    return out;
}

// One table of codes: a game joining a page's room, and a page joining or
// watching a game's, meet a bridge on a relay port, introduced as to a relay.
TEST_F(WebRoomsFixture, GamesAndPagesMeetThroughABridgeOnARelayPort) {
    const std::string webCode = openRoom();
    const PeerId game = 7, otherGame = 8;
    lobby.connected(game, gameAt, 0);
    lobby.connected(otherGame, gameAt, 0);
    // The game joins with a code that a page opened, using the same Join message it would send for
    // another game's room.
    const std::vector<uint8_t> join = lobby::encode(lobby::Join{webCode, {}});
    lobby.received(game, join.data(), join.size(), 0);
    std::vector<lobby::Decoded> said = toGame(lobby);
    ASSERT_EQ(said.size(), 2u);
    ASSERT_EQ(said[0].kind, lobby::Decoded::Kind::Introduction);
    EXPECT_FALSE(said[0].introduction.youHost);
    EXPECT_EQ(said[0].introduction.peerPublic.port, 0);  // nothing of the page's to punch
    ASSERT_EQ(said[1].kind, lobby::Decoded::Kind::Relay);
    // Both messages carry one token, which is how the game can tell that the relay port belongs to
    // the match it was just introduced to.
    EXPECT_EQ(said[1].relay.token, said[0].introduction.token);
    std::vector<Lobby::BridgeStart> starts = lobby.takeBridgeStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].page, host);
    EXPECT_EQ(starts[0].pageSide, lobby::Side::Host);
    // The game is sent to the very port whose slot the bridge is started on; if the two differed,
    // game and bridge would wait for each other on separate ports.
    EXPECT_EQ(relays.port(starts[0].slot), said[1].relay.port);
    EXPECT_TRUE(relays.isBridge(starts[0].slot));

    // The game's own room: a page joins it through the second relay port, and a third finds none free.
    const std::vector<uint8_t> open = lobby::encode(lobby::Open{});
    lobby.received(otherGame, open.data(), open.size(), 0);
    // The game's Room answer is alone in the queue, as toGame was emptied above. at(0) throws when
    // nothing was answered, which fails the test instead of reading past the end.
    const std::string gameCode = toGame(lobby).at(0).room.code;
    web.received(guest, "JOIN " + gameCode, 0);
    web.received(stranger, "WATCH " + gameCode, 0);
    // The guest's JOIN has taken the last port and is told nothing yet, because its bridge is not
    // up. The stranger's WATCH needs a bridge of its own and gets "full".
    EXPECT_EQ(told(), (std::vector<std::string>{"3 REFUSED full"}));
    said = toGame(lobby);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_TRUE(said[0].introduction.youHost);
    starts = lobby.takeBridgeStarts();
    // A single start, for the guest: the refused watcher must leave none behind.
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].pageSide, lobby::Side::Joiner);

    // The lobby's thread says the bridge is up: the page's link goes through the lobby.
    mail.toPage.push_back({guest, starts[0].slot, true, false, {}});
    // The entry before this one, with its first flag set, reports the bridge as up and becomes
    // BRIDGE; this one carries what the bridge itself says and becomes LINKED. heardBridges passes
    // them on in the order they were posted.
    mail.toPage.push_back({guest, starts[0].slot, false, false, {Bridge::ToPage::Kind::Linked, true, {}, 0}});
    web.heardBridges();
    EXPECT_EQ(told(), (std::vector<std::string>{"2 BRIDGE", "2 LINKED"}));
    // The first byte of a binary frame is the channel, 0 for reliable and 1 for unreliable, and is
    // taken off: the game's side gets AB CD.
    const uint8_t input[] = {1, 0xAB, 0xCD};
    web.receivedBinary(guest, input, sizeof input, 0);
    web.received(guest, "PING", 0);
    web.received(guest, "CLOSE 4", 0);
    // Frames and the words PING and CLOSE share one queue, so a bridge meets them in the order the
    // page sent them.
    ASSERT_EQ(mail.toGame.size(), 3u);
    EXPECT_FALSE(mail.toGame[0].reliable);
    EXPECT_EQ(mail.toGame[0].bytes, (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(mail.toGame[1].kind, BridgeMail::ToGame::Kind::Ping);
    EXPECT_EQ(mail.toGame[2].reason, 4u);
    // The bridge's last word. The number 5 is the reason and is handed to the page as it is.
    mail.toPage.push_back({guest, starts[0].slot, false, false, {Bridge::ToPage::Kind::Gone, true, {}, 5}});
    web.heardBridges();
    EXPECT_EQ(told(), std::vector<std::string>{"2 GONE 5"});
    // Binary frames from a page with no bridge, or with a channel that is none, are cut.
    const uint8_t badChannel[] = {2, 0};
    web.receivedBinary(guest, badChannel, sizeof badChannel, 0);
    EXPECT_EQ(told(), (std::vector<std::string>{"2 REFUSED malformed", "2 closed"}));
}

// A page watching a page's match: the lobby passes frames between the two,
// numbered for the host; the host's goodbye, or its leaving, ends the watch.
TEST_F(WebRoomsFixture, APageWatchesAPagesMatchThroughTheLobby) {
    const std::string code = openRoom();
    web.received(guest, "WATCH " + code, 0);
    // Between two pages the watch is linked at once, without heardBridges being called, and the
    // host learns the number by which it is to address this watcher.
    EXPECT_EQ(told(), (std::vector<std::string>{"2 BRIDGE", "2 LINKED", "1 WATCHER 1"}));
    // A watcher uses channels 0 and 1. On the host's side they become 2 * watcher + channel, so
    // this frame from watcher 1 arrives as 2. The other way, the host's 3 is watcher 1 on channel
    // 1, and 10 would be watcher 5.
    const uint8_t ack[] = {0, 0x51};
    const uint8_t toWatcher[] = {3, 0x52};  // unreliable, for watcher 1
    const uint8_t toNobody[] = {10, 0x53};  // watcher 5 is none
    web.receivedBinary(guest, ack, sizeof ack, 0);
    web.receivedBinary(host, toWatcher, sizeof toWatcher, 0);
    web.receivedBinary(host, toNobody, sizeof toNobody, 0);
    std::vector<std::string> frames;
    for (const WebRooms::Outgoing& o : web.takeOutgoing()) {
        ASSERT_TRUE(o.binary);
        frames.push_back(std::to_string(o.id) + ":" + std::to_string(int(o.text[0])) + ":" +
                         std::to_string(int(o.text[1])));
    }
    // 0x51 is 81 and 0x52 is 82. There is no third frame: the one for watcher 5 is dropped without
    // a word, and the host is not cut for it, since a watcher may have left while the frame was on
    // its way.
    EXPECT_EQ(frames, (std::vector<std::string>{"1:2:81", "2:1:82"}));
    // The reason comes first, then the watcher's number, which is 1 again when the guest comes
    // back below.
    web.received(host, "CLOSE 3 1", 0);
    EXPECT_EQ(told(), std::vector<std::string>{"2 GONE 3"});

    web.received(guest, "WATCH " + code, 0);
    EXPECT_EQ(told(), (std::vector<std::string>{"2 BRIDGE", "2 LINKED", "1 WATCHER 1"}));
    const uint8_t posing[] = {2, 0};  // a watcher's frame posing as another's
    // The stranger has no link at all, so even a frame on a valid channel gets it cut.
    web.receivedBinary(stranger, ack, sizeof ack, 0);
    web.receivedBinary(guest, posing, sizeof posing, 0);
    EXPECT_EQ(told(), (std::vector<std::string>{"3 REFUSED malformed", "3 closed", "2 REFUSED malformed", "2 closed"}));
    // Asking to close a connection is not yet its end. The host hears UNWATCHED once the network
    // reports the page as gone.
    web.disconnected(guest);
    EXPECT_EQ(told(), std::vector<std::string>{"1 UNWATCHED 1"});
}

TEST_F(WebRoomsFixture, RoomsAndConnectionsAreBoundedAndBadPagesAreCut) {
    // Rooms opened per address share the games' allowance and cap.
    for (int i = 0; i < 3; ++i) web.received(host, "OPEN", 0);
    web.received(host, "OPEN", 0);
    std::vector<std::string> answers = told();
    ASSERT_EQ(answers.size(), 4u);
    // The burst of 3 is used up and no time has passed. The cap of two rooms per address was not
    // what refused it, because each OPEN first ends the page's earlier room.
    EXPECT_EQ(answers.back(), "1 REFUSED too-often");
    EXPECT_EQ(lobby.rooms(), 1u);  // a page's new room ends its last

    EXPECT_TRUE(web.admit(guestAt, 0));  // two of three from the guest's address
    web.connected(4, guestAt, 0);
    // With page 4 the address has its three connections. The host's address is counted apart and
    // still has places.
    EXPECT_FALSE(web.admit(guestAt, 0));
    EXPECT_TRUE(web.admit(hostAt, 0));

    web.received(guest, "HELLO", 0);
    web.received(guest, "OPEN", 0);  // a connection being cut says nothing more
    EXPECT_EQ(told(), (std::vector<std::string>{"2 REFUSED malformed", "2 closed"}));
    // The network side reports a frame it could not take, and the page is told why before it is
    // cut, just as for a malformed request.
    web.unreadable(stranger, WebRefusal::TooBig, 0);
    EXPECT_EQ(told(), (std::vector<std::string>{"3 REFUSED too-big", "3 closed"}));
    // The loop runs 21 times for a limit of 20, so only the last message is one too many. LEAVE
    // outside a room is not answered, which leaves the refusal alone in the queue.
    for (size_t i = 0; i <= webLimits.messagesPerConnection; ++i) web.received(4, "LEAVE", 0);
    EXPECT_EQ(told(), (std::vector<std::string>{"4 REFUSED said-too-much", "4 closed"}));
}

TEST_F(WebRoomsFixture, AnUnjoinedRoomEndsAfterItsTimeAndAVisitorAfterAMinute) {
    const std::string code = openRoom();
    // Only pages without a room are visitors, so the host, waiting in its own, is spared this
    // time.
    web.tick(webLimits.visitorMs + 1);
    std::vector<std::string> visitors = told();
    // The order in which visitors are closed is not promised, so the lines are sorted before they
    // are compared.
    std::sort(visitors.begin(), visitors.end());
    EXPECT_EQ(visitors, (std::vector<std::string>{"2 closed", "3 closed"}));
    // The lobby's table decides when a room has waited too long, so it is ticked first; the web
    // side then finds the room gone and tells the page.
    lobby.tick(limits.roomIdleMs + 1);
    web.tick(limits.roomIdleMs + 1);
    EXPECT_EQ(told(), (std::vector<std::string>{"1 LEFT", "1 closed"}));
    EXPECT_EQ(lobby.rooms(), 0u);
    EXPECT_EQ(web.rooms(), 0u);
}

TEST(IceServers, UrlsTheLobbyHandsOnAndTheirCredentials) {
    // "turn:" takes 5 characters, so this address is exactly maxIceUrl long, and one more letter
    // makes it unreadable below.
    const std::string longest = "turn:" + std::string(maxIceUrl - 5, 'a');
    for (const std::string& url :
         {std::string("stun:stun.example.org:3478"), std::string("turn:10.0.0.1?transport=tcp"),
          std::string("turns:turn.example.org:5349"), longest}) {
        EXPECT_TRUE(iceUrlReadable(url)) << url;
    }
    for (const std::string& url : {std::string(""), std::string("stun:"), std::string("http://example.org"),
                                   std::string("STUN:example.org"), std::string("turn:a b"), std::string("turn:a\"b"),
                                   std::string("turn:a\\b"), std::string("turn:\x01"), longest + "a"}) {
        // Quotes, backslashes and control characters are refused because webIce places the address
        // between quotes in JSON, where they would break the text.
        EXPECT_FALSE(iceUrlReadable(url)) << url;
    }
    EXPECT_TRUE(isTurnUrl("turns:x") && isTurnUrl("turn:x") && !isTurnUrl("stun:x"));
    // RFC 2202's second HMAC-SHA1 case, in base64.
    EXPECT_EQ(turnPassword("Jefe", "what do ya want for nothing?"), "7/ogkrQdA2RRlHpI4FJavBTpdNk=");
    // Without servers the text is empty, so there is no ICE line to send.
    EXPECT_EQ(webIce({}, "K7M2QX", 1000), "");
    const IceServers servers{{"stun:s.example:3478", "turn:t.example:3478"}, "sesame"};
    // The user name is the time at which the credential expires, in seconds, then the room's code.
    // The password is computed from this name, so neither part can be altered without spoiling it.
    const std::string user = std::to_string(1000 + turnCredentialSeconds) + ":K7M2QX";
    // Only the turn entry gets a name and password; a stun server asks for none.
    EXPECT_EQ(webIce(servers, "K7M2QX", 1000),
              "ICE [{\"urls\":\"stun:s.example:3478\"},{\"urls\":\"turn:t.example:3478\","
              "\"username\":\"" +
                  user + "\",\"credential\":\"" + turnPassword("sesame", user) + "\"}]");
}

// Each page hears its servers before anything of its match: the host before
// its code, the guest before PEER, with credentials for that room.
TEST_F(WebRoomsFixture, PagesInARoomHearTheirIceServersFirst) {
    // A second web side on the same lobby, with a queue of its own. The fixture's web knows the
    // same ids but is not called here, so nothing of it mixes into the answers.
    WebRooms iced{lobby, mail, webLimits, IceServers{{"turn:t.example:3478"}, "sesame"}};
    iced.connected(host, hostAt, 0);
    iced.connected(guest, guestAt, 0);
    iced.received(host, "OPEN", 0);
    std::vector<WebRooms::Outgoing> out = iced.takeOutgoing();
    ASSERT_EQ(out.size(), 2u);
    // "ROOM " has 5 characters. The next line checks them, as substr would cut off any other five
    // just as well.
    const std::string code = out[1].text.substr(5);
    EXPECT_EQ(out[1].text, "ROOM " + code);
    const auto expiry = [&](const std::string& text) {
        // The text "username":" with its quotes and colon is 12 characters long; the digits after
        // it run up to the colon before the room's code.
        const size_t at = text.find("\"username\":\"") + 12;
        return std::stoll(text.substr(at, text.find(':', at) - at));
    };
    // The expiry comes from the wall clock and not from the 0 passed as time, so it is compared
    // within a minute either way.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_EQ(out[0].text.rfind("ICE [", 0), 0u) << out[0].text;
    EXPECT_NE(out[0].text.find(":" + code + "\",\"credential\""), std::string::npos) << out[0].text;
    EXPECT_GE(expiry(out[0].text), now + turnCredentialSeconds - 60);
    EXPECT_LE(expiry(out[0].text), now + turnCredentialSeconds + 60);
    iced.received(guest, "JOIN " + code, 0);
    out = iced.takeOutgoing();
    // The host had its servers along with its code and gets only PEER now. The guest must have its
    // own before PEER, since it may start connecting as soon as it reads that.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[0].id == host && out[0].text == "PEER");
    EXPECT_TRUE(out[1].id == guest && out[1].text.rfind("ICE [", 0) == 0);
    EXPECT_TRUE(out[2].id == guest && out[2].text == "PEER");
}

}  // namespace
