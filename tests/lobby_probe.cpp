// A stand-in for the game's side of a lobby match: opens a room or joins one
// through the lobby with LobbyClient, over one ENet host as the game has,
// connects to the other player by the path found, and then exchanges a
// numbered datagram every 20 ms for a while.
//
//   lobby_probe --lobby HOST:PORT (--host | --join CODE) [--seconds N] [--code-file F]
//
// Prints on stderr `lobby_probe: room code XXXXXX` (a host), then
// `lobby_probe: connected path=lan|direct|relayed`, and at the end
// `lobby_probe: done path=... sent=N received=N longest_gap_ms=N`.
// Exit code 0 when the exchange went through, 1 when it did not, 2 for a bad command line.
#include <arpa/inet.h>
#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "online/lobby_client.h"
#include "online/local_addresses.h"

namespace {

LobbyClient* client = nullptr;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int intercept(ENetHost* host, ENetEvent*) {
    if (!lobby::isRaw(host->receivedData, host->receivedDataLength)) return 0;
    client->handleRaw({host->receivedAddress.host, host->receivedAddress.port}, host->receivedData,
                      host->receivedDataLength, nowMs());
    return 1;
}

struct Args {
    std::string lobbyHost;
    uint16_t lobbyPort = lobby::defaultPort;
    bool hosting = false;
    std::string code;
    int seconds = 5;
    std::string codeFile;
};

bool parse(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--host") {
            a.hosting = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (name == "--lobby") {
            const size_t colon = value.rfind(':');
            a.lobbyHost = value.substr(0, colon);
            if (colon != std::string::npos) a.lobbyPort = static_cast<uint16_t>(std::stoi(value.substr(colon + 1)));
        } else if (name == "--join") {
            a.code = value;
        } else if (name == "--seconds") {
            a.seconds = std::stoi(value);
        } else if (name == "--code-file") {
            a.codeFile = value;
        } else {
            return false;
        }
    }
    return !a.lobbyHost.empty() && (a.hosting || !a.code.empty());
}

int play(ENetHost* host, const Args& args) {
    LobbyClient::Settings settings;
    ENetAddress lobbyAddress{};
    enet_address_set_host(&lobbyAddress, args.lobbyHost.c_str());
    settings.lobby = {lobbyAddress.host, args.lobbyPort};
    settings.locals = localAddresses(host->address.port);
    LobbyClient lobbyClient(host, settings);
    client = &lobbyClient;
    if (args.hosting) {
        lobbyClient.openRoom(nowMs());
    } else {
        lobbyClient.join(args.code, nowMs());
    }

    ENetPeer* match = nullptr;
    bool connected = false;
    bool codeShown = false;
    LobbyClient::Path path = LobbyClient::Path::None;
    int64_t started = nowMs();
    int64_t exchangeUntil = 0;
    int64_t lastSent = 0;
    int64_t lastReceived = 0;
    int64_t longestGap = 0;
    uint32_t sent = 0;
    uint32_t received = 0;
    const int64_t giveUpMs = 30000;
    for (;;) {
        const int64_t now = nowMs();
        ENetEvent e;
        while (enet_host_service(host, &e, 0) > 0) {
            if (lobbyClient.handle(e, now)) continue;
            if (e.type == ENET_EVENT_TYPE_CONNECT && !connected) {
                match = e.peer;
                connected = true;
                path = args.hosting ? lobbyClient.pathOf({e.peer->address.host, e.peer->address.port})
                                    : lobbyClient.path();
                std::fprintf(stderr, "lobby_probe: connected path=%s\n", pathName(path));
                exchangeUntil = now + args.seconds * 1000;
                lastReceived = now;
                if (!args.hosting) lobbyClient.leave();  // a joiner has no more use for the lobby
            } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                if (e.peer == match) {
                    ++received;
                    longestGap = std::max(longestGap, now - lastReceived);
                    lastReceived = now;
                }
                enet_packet_destroy(e.packet);
            } else if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == match) {
                // The other side may finish its exchange a moment sooner.
                if (connected && now >= exchangeUntil - 1500) {
                    exchangeUntil = now;
                    match = nullptr;
                    break;
                }
                std::fprintf(stderr, "lobby_probe: the other player's connection ended\n");
                return 1;
            }
        }
        lobbyClient.update(now);
        if (args.hosting && !codeShown && !lobbyClient.code().empty()) {
            codeShown = true;
            std::fprintf(stderr, "lobby_probe: room code %s\n", lobbyClient.code().c_str());
            if (!args.codeFile.empty()) std::ofstream(args.codeFile) << lobbyClient.code() << "\n";
        }
        if (lobbyClient.stage() == LobbyClient::Stage::Failed && !connected) {
            std::fprintf(stderr, "lobby_probe: %s\n", lobbyClient.error().c_str());
            return 1;
        }
        if (!args.hosting && match == nullptr && lobbyClient.stage() == LobbyClient::Stage::Ready) {
            const ENetAddress to{lobbyClient.matchAddress().host, lobbyClient.matchAddress().port};
            match = enet_host_connect(host, &to, 2, 0);
        }
        if (connected && match != nullptr && now - lastSent >= 20) {
            lastSent = now;
            ++sent;
            // A send refused (the other side already on its way out) leaves the packet ours to free.
            ENetPacket* p = enet_packet_create(&sent, sizeof sent, 0);
            if (enet_peer_send(match, 1, p) != 0) enet_packet_destroy(p);
        }
        if (connected && now >= exchangeUntil) break;
        if (!connected && now - started > giveUpMs) {
            std::fprintf(stderr, "lobby_probe: no connection to the other player in %lld s\n",
                         static_cast<long long>(giveUpMs / 1000));
            return 1;
        }
        enet_host_flush(host);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    longestGap = std::max(longestGap, nowMs() - lastReceived);
    std::fprintf(stderr, "lobby_probe: done path=%s sent=%u received=%u longest_gap_ms=%lld\n", pathName(path), sent,
                 received, static_cast<long long>(longestGap));
    if (match != nullptr) enet_peer_disconnect_later(match, 0);
    enet_host_flush(host);
    client = nullptr;
    return received > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr,
                     "usage: lobby_probe --lobby HOST:PORT (--host | --join CODE) [--seconds N] [--code-file F]\n");
        return 2;
    }
    if (enet_initialize() != 0) return 1;
    ENetAddress any{};
    any.host = ENET_HOST_ANY;
    ENetHost* host = enet_host_create(&any, 2, 2, 0, 0);
    if (host == nullptr) return 1;
    host->checksum = enet_crc32;
    host->intercept = intercept;
    const int code = play(host, args);
    enet_host_destroy(host);
    return code;
}
