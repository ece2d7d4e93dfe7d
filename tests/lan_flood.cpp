// Sends forged beacons to a finder's port: beacons of games that do not
// exist (each naming a port of its own, so that each is another game, with
// names of every byte), and damaged ones (cut short, too long, of another
// version, lying about their name's length).
//
//   lan_flood ADDRESS PORT COUNT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "online/lan_beacon.h"

namespace {

std::vector<uint8_t> forged(unsigned i) {
    lan::Beacon b;
    b.port = static_cast<uint16_t>(1 + i % 65535);
    b.waitedSeconds = static_cast<uint16_t>(i);
    std::vector<uint8_t> bytes = lan::encode(b);
    bytes.pop_back();  // the name's length, set below with raw bytes
    std::string name;
    for (unsigned k = 0; k < lan::maxNameBytes; ++k) name.push_back(static_cast<char>((i * 7 + k * 31) & 0xFF));
    bytes.push_back(static_cast<uint8_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    switch (i % 5) {
    case 0: return bytes;
    case 1: bytes.resize(bytes.size() - 3); return bytes;     // cut short
    case 2: bytes.resize(1400, 'X'); return bytes;            // far too long
    case 3: bytes[4] = lan::beaconVersion + 1; return bytes;  // another version
    default: bytes[9] = 200; return bytes;                    // a name longer than the datagram
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: lan_flood ADDRESS PORT COUNT\n");
        return 2;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[2])));
    if (inet_pton(AF_INET, argv[1], &to.sin_addr) != 1) return 2;
    const unsigned count = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return 1;
    unsigned sent = 0;
    for (unsigned i = 0; i < count; ++i) {
        const std::vector<uint8_t> bytes = forged(i);
        if (sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) > 0) ++sent;
    }
    close(s);
    std::printf("%u\n", sent);
    return 0;
}
