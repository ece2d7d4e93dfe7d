// A stranger floods the lobby with look-ups of random codes from one address,
// over several connections: the limit holds (it learns nothing past its
// allowance), and two real players from other addresses still meet. The
// lobby, the flood and the players run in this thread, over loopback.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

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
                for (int i = 0; i < lookupsEach; ++i) {
                    const auto bytes = lobby::encode(lobby::Lookup{newRoomCode(0), {}});
                    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
                    if (enet_peer_send(e.peer, 0, packet) != 0) enet_packet_destroy(packet);
                }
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
