// A stranger floods the lobby from one address, over several connections,
// with look-ups of random codes, or with requests for rooms: the limits hold
// (it learns nothing, and opens nothing, past its allowance), the log stays
// a few lines long, and real players from other addresses still meet. The
// lobby, the flood and the players run in this thread, over loopback.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "lobby/random_source.h"
#include "lobby/server.h"
#include "online/lobby_client.h"

namespace {

int64_t nowMs() { return lobbyClockMs(); }

using HostPtr = std::unique_ptr<ENetHost, decltype(&enet_host_destroy)>;

HostPtr hostOn(const char* ip) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, ip);
    ENetHost* h = enet_host_create(&a, 16, 1, 0, 0);
    if (h != nullptr) h->checksum = enet_crc32;
    return HostPtr(h, enet_host_destroy);
}

// ENet's intercept has no user data: the two players' clients by host.
LobbyClient* clients[2] = {nullptr, nullptr};
ENetHost* clientHosts[2] = {nullptr, nullptr};

int intercept(ENetHost* host, ENetEvent*) {
    if (!lobby::isRaw(host->receivedData, host->receivedDataLength)) return 0;
    for (int i = 0; i < 2; ++i) {
        if (clientHosts[i] == host) {
            clients[i]->handleRaw({host->receivedAddress.host, host->receivedAddress.port}, host->receivedData,
                                  host->receivedDataLength, nowMs());
        }
    }
    return 1;
}

// Sends `bytes` on `peer` `times` times, reliably.
void sendAll(ENetPeer* peer, const std::vector<uint8_t>& bytes, int times) {
    for (int i = 0; i < times; ++i) {
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
    }
}

TEST(LobbyFlood, TheLimitHoldsAndRealPlayersStillMeet) {
    ASSERT_EQ(enet_initialize(), 0);
    LobbyOptions options;
    options.port = 0;
    options.relayPorts = 0;
    LobbyServer server(options);
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    lobby::Endpoint lobbyAt{0, server.port()};
    ENetAddress loopback{};
    enet_address_set_host_ip(&loopback, "127.0.0.1");
    lobbyAt.host = loopback.host;

    // The flood: ten connections from 127.0.0.2, 60 look-ups each (a
    // connection may say no more than 64 things).
    constexpr int connections = 10;
    constexpr int lookupsEach = 60;
    HostPtr flooderHost = hostOn("127.0.0.2");
    ENetHost* flooder = flooderHost.get();
    ASSERT_NE(flooder, nullptr);
    const ENetAddress lobbyAddress{lobbyAt.host, lobbyAt.port};
    for (int i = 0; i < connections; ++i) enet_host_connect(flooder, &lobbyAddress, 1, 0);

    HostPtr hostMachineHost = hostOn("127.0.0.1");
    HostPtr joinMachineHost = hostOn("127.0.0.3");
    ENetHost* hostMachine = hostMachineHost.get();
    ENetHost* joinMachine = joinMachineHost.get();
    ASSERT_TRUE(hostMachine && joinMachine);
    clientHosts[0] = hostMachine;
    clientHosts[1] = joinMachine;
    hostMachine->intercept = intercept;
    joinMachine->intercept = intercept;
    LobbyClient::Settings settings;
    settings.lobby = lobbyAt;
    LobbyClient host(hostMachine, settings);
    LobbyClient joiner(joinMachine, settings);
    clients[0] = &host;
    clients[1] = &joiner;
    host.openRoom(nowMs());

    int answered = 0;
    int limited = 0;
    int found = 0;
    const int64_t started = nowMs();
    bool joined = false;
    while (nowMs() - started < 20000) {
        server.serveOnce(0);
        const int64_t now = nowMs();
        ENetEvent e;
        while (enet_host_service(flooder, &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) {
                for (int i = 0; i < lookupsEach; ++i)
                    sendAll(e.peer, lobby::encode(lobby::Lookup{newRoomCode(0), {}}), 1);
            } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                const lobby::Decoded d = lobby::decode(e.packet->data, e.packet->dataLength);
                ++answered;
                limited += d.kind == lobby::Decoded::Kind::Refusal && d.refusal.reason == lobby::Reason::TooMany;
                found += d.kind == lobby::Decoded::Kind::Found;
                enet_packet_destroy(e.packet);
            }
        }
        for (ENetHost* machine : {hostMachine, joinMachine}) {
            while (enet_host_service(machine, &e, 0) > 0) {
                LobbyClient& c = machine == hostMachine ? host : joiner;
                if (!c.handle(e, now) && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
            }
        }
        host.update(now);
        joiner.update(now);
        // The joiner comes once the flood is under way.
        if (!joined && !host.code().empty() && answered > 50) {
            joiner.join(host.code(), now);
            joined = true;
        }
        if (answered == connections * lookupsEach && joiner.stage() == LobbyClient::Stage::Ready &&
            host.stage() == LobbyClient::Stage::Ready) {
            break;
        }
        enet_host_flush(flooder);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t elapsed = nowMs() - started;
    EXPECT_EQ(answered, connections * lookupsEach) << "every look-up is answered, if only with a refusal";
    const LobbyLimits limits;
    const int allowance = static_cast<int>(limits.lookups.burst + elapsed / limits.lookups.intervalMs + 1);
    EXPECT_LE(answered - limited, allowance) << "look-ups answered beyond the limit";
    EXPECT_EQ(found, 0);
    EXPECT_EQ(host.stage(), LobbyClient::Stage::Ready) << host.error();
    EXPECT_EQ(joiner.stage(), LobbyClient::Stage::Ready) << joiner.error();
    EXPECT_EQ(joiner.path(), LobbyClient::Path::Direct);
    clients[0] = clients[1] = nullptr;
}

}  // namespace

namespace {

// Room requests, 60 on each of ten connections from one address: no more
// rooms open than the allowance, and the log has a line for the rooms that
// did, a few for the refusals, and one summing up all that were refused.
TEST(LobbyFlood, RoomRequestsAreLimitedAndTheLogSumsUpTheRefusals) {
    ASSERT_EQ(enet_initialize(), 0);
    LobbyOptions options;
    options.port = 0;
    options.relayPorts = 0;
    options.limits.refusalLog.whileMs = 1000;
    std::vector<std::string> log;
    LobbyServer server(options, [&](const std::string& line) { log.push_back(line); });
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ENetAddress lobbyAddress{};
    enet_address_set_host_ip(&lobbyAddress, "127.0.0.1");
    lobbyAddress.port = server.port();

    constexpr int connections = 10;
    constexpr int requestsEach = 60;
    HostPtr flooderHost = hostOn("127.0.0.2");
    ASSERT_NE(flooderHost, nullptr);
    for (int i = 0; i < connections; ++i) enet_host_connect(flooderHost.get(), &lobbyAddress, 1, 0);
    struct {
        int answered = 0;
        int rooms = 0;
    } flood;
    const int64_t started = nowMs();
    while (flood.answered < connections * requestsEach && nowMs() - started < 20000) {
        server.serveOnce(0);
        ENetEvent e;
        while (enet_host_service(flooderHost.get(), &e, 0) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT) sendAll(e.peer, lobby::encode(lobby::Open{{}}), requestsEach);
            if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                ++flood.answered;
                const lobby::Decoded d = lobby::decode(e.packet->data, e.packet->dataLength);
                flood.rooms += d.kind == lobby::Decoded::Kind::Room;
                enet_packet_destroy(e.packet);
            }
        }
        enet_host_flush(flooderHost.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t elapsed = nowMs() - started;
    ASSERT_EQ(flood.answered, connections * requestsEach) << "every request is answered, if only with a refusal";
    const int refused = flood.answered - flood.rooms;
    // The refusals' while ends, and its sum is written.
    const std::regex summary(R"(^(\d+) requests refused in the last 1 s \(.*\)$)");
    const auto summed = [&] {
        int sum = 0;
        for (const std::string& line : log) {
            std::smatch m;
            if (std::regex_match(line, m, summary)) sum += std::stoi(m[1]);
        }
        return sum;
    };
    const int64_t waited = nowMs();
    while (summed() < refused && nowMs() - waited < 5000) {
        server.serveOnce(1);
    }
    const LobbyLimits limits;
    const int allowance = static_cast<int>(limits.openings.burst + elapsed / limits.openings.intervalMs + 1);
    EXPECT_LE(flood.rooms, allowance) << "rooms opened beyond the limit";
    EXPECT_EQ(summed(), refused) << "each refusal is counted once";
    const size_t opened = static_cast<size_t>(flood.rooms);
    // A line for each room opened and each one its next request closed, and
    // each while's first refusals and its sum.
    std::printf("%d room requests: %d rooms opened, %d refused, %zu log lines\n", flood.answered, flood.rooms, refused,
                log.size());
    const size_t whiles = static_cast<size_t>((nowMs() - started) / options.limits.refusalLog.whileMs + 2);
    EXPECT_LE(log.size(), 2 * opened + whiles * (limits.refusalLog.linesPerWhile + 1)) << log.size() << " lines";
}

}  // namespace
