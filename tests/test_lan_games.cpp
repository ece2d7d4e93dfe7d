// Games on this network: the beacon's bytes (what is refused, how a name is
// cleaned) and the finder fed from loopback (a flood is read a bounded part
// a poll, the list holds a screenful, quiet games are forgotten).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "online/lan_games.h"

namespace {

// An empty optional means the datagram was refused. The size passed is the vector's own, so a cut
// or padded vector reaches the decoder as a datagram of that length.
std::optional<lan::Beacon> decodeAll(const std::vector<uint8_t>& bytes) {
    return lan::decode(bytes.data(), bytes.size());
}

std::vector<uint8_t> beaconBytes(uint16_t port, const std::string& name) {
    return lan::encode(lan::Beacon{port, 42, name});
}

TEST(LanBeacon, ComesBackAsItWasSent) {
    const std::optional<lan::Beacon> b = decodeAll(beaconBytes(27725, "DESK-2"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->port, 27725);
    EXPECT_EQ(b->waitedSeconds, 42);
    EXPECT_EQ(b->name, "DESK-2");
}

// Most cases copy one good beacon and spoil a single thing in the copy through cases.back(), so a
// refusal points at that thing.
TEST(LanBeacon, DamagedOnesAreRefused) {
    const std::vector<uint8_t> good = beaconBytes(27725, "DESK");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"cut short", {good.begin(), good.end() - 1}});
    cases.push_back({"a byte too many", good});
    cases.back().bytes.push_back('X');
    cases.push_back({"another version", good});
    cases.back().bytes[4] = lan::beaconVersion + 1;
    cases.push_back({"another magic", good});
    cases.back().bytes[0] = 'X';
    cases.push_back({"port 0", beaconBytes(0, "DESK")});
    cases.push_back({"a name longer than the datagram", good});
    // The byte at offset 9 is the name's length. DESK has four letters, so a 5 there points one
    // byte past the end.
    cases.back().bytes[9] = 5;
    cases.push_back({"a name longer than any", std::vector<uint8_t>(good.begin(), good.begin() + 9)});
    cases.back().bytes.push_back(lan::maxNameBytes + 1);
    // Here the length byte and the letters that follow agree, so what is left to refuse is a name
    // above maxNameBytes.
    cases.back().bytes.resize(lan::beaconHeaderBytes + lan::maxNameBytes + 1, 'A');
    cases.push_back({"nothing", {}});
    for (const Case& c : cases) EXPECT_FALSE(decodeAll(c.bytes)) << c.what;
}

// Cleaning works byte by byte: letters go to upper case, and a space, a tab or a byte beyond ASCII
// becomes a question mark. The two bytes C3 A9 therefore give two marks. The cut comes at 16
// bytes.
TEST(LanBeacon, NamesAreCutAndCleaned) {
    const struct {
        std::string given, drawn;
    } cases[] = {
        {"desk-2.home_x", "DESK-2.HOME_X"},
        {"a name far longer than sixteen", "A?NAME?FAR?LONGE"},
        {std::string("tab\there\x01\xC3\xA9"), "TAB?HERE???"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lan::cleanName(c.given), c.drawn) << c.given;
        // Whatever a sender puts in its datagram.
        std::vector<uint8_t> bytes = beaconBytes(1, "");
        // Cut first, because a length above maxNameBytes would have the whole beacon refused.
        const std::string raw = c.given.substr(0, lan::maxNameBytes);
        // With an empty name the length is the last byte. Setting it and appending the raw letters
        // puts uncleaned bytes before the decoder, whatever encode does to names.
        bytes.back() = static_cast<uint8_t>(raw.size());
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        const std::optional<lan::Beacon> b = decodeAll(bytes);
        ASSERT_TRUE(b) << c.given;
        EXPECT_EQ(b->name, c.drawn);
    }
}

// Sends datagrams to a finder on loopback.
class Sender {
public:
    explicit Sender(uint16_t port) : socket_(socket(AF_INET, SOCK_DGRAM, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_port = htons(port);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { close(socket_); }
    void send(const std::vector<uint8_t>& bytes) {
        sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }

private:
    int socket_;
    sockaddr_in to_{};
};

TEST(LanFinder, AFloodIsReadABoundedPartAPollAndKeepsAScreenful) {
    // The finder is made with port 0 and then asked which port it has, so the test relies on no
    // fixed port being free.
    lan::Finder finder(0);
    ASSERT_TRUE(finder.listening());
    Sender sender(finder.port());
    // Small ones, so that the socket's buffer holds them all; a few too long.
    constexpr int sent = 120;
    for (int i = 0; i < sent; ++i) {
        std::vector<uint8_t> bytes = beaconBytes(static_cast<uint16_t>(1000 + i), "G" + std::to_string(i));
        // Odd beacons carry a wrong version, which leaves 60 good ones. The long ones, 1, 41 and
        // 81, are odd too.
        if (i % 2 == 1) bytes[4] = lan::beaconVersion + 1;
        if (i % 40 == 1) bytes.resize(1400, 'X');
        sender.send(bytes);
    }
    finder.poll(0);
    EXPECT_EQ(finder.datagramsRead(), lan::maxReadsPerPoll);
    // As many polls as datagrams are enough to drain the socket, even at one read a poll.
    for (int i = 0; i < sent; ++i) finder.poll(0);
    EXPECT_EQ(finder.datagramsRead(), static_cast<uint64_t>(sent));
    ASSERT_EQ(finder.games().size(), lan::maxGames);
    EXPECT_EQ(finder.games().front().name, "G0");  // the first heard keep their places
    EXPECT_EQ(finder.games().front().at.port, 1000);
    // Good beacons that find the list full count as refused along with the unreadable ones, so all
    // but maxGames of the 120 are counted.
    EXPECT_EQ(finder.refused(), static_cast<uint64_t>(sent - lan::maxGames));
}

TEST(LanFinder, AGameHeardAgainIsUpdatedAndAQuietOneForgotten) {
    lan::Finder finder(0);
    ASSERT_TRUE(finder.listening());
    Sender sender(finder.port());
    sender.send(beaconBytes(27725, "DESK"));
    sender.send(beaconBytes(27800, "OTHER"));
    finder.poll(1000);
    // The same port and name from the same address refresh the first entry, where a new one would
    // make three.
    sender.send(lan::encode(lan::Beacon{27725, 50, "DESK"}));
    // OTHER, last heard at 1000, is still 500 ms short of the limit here. At the next poll it has
    // been quiet for exactly forgetAfterMs and goes, while DESK has been quiet for 500 ms.
    finder.poll(lan::forgetAfterMs + 500);
    ASSERT_EQ(finder.games().size(), 2u);
    EXPECT_EQ(finder.games()[0].waitedSeconds, 50);
    finder.poll(1000 + lan::forgetAfterMs);  // OTHER has been quiet that long
    ASSERT_EQ(finder.games().size(), 1u);
    EXPECT_EQ(finder.games()[0].name, "DESK");
}

}  // namespace
