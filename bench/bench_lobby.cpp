// What one lobby can serve, in figures:
//  - introductions a second per core: the rooms' own work in-process, then
//    whole introductions over loopback (ENet connections, a room opened, a
//    joiner introduced, both gone), counted against the lobby thread's CPU;
//  - relayed matches per core and bytes per relayed match: pairs of ENet
//    hosts that meet through the relay and send what a match sends (an
//    inputs message each way every frame, 60 a second), for a while;
//  - memory per room.
//
//   bench_lobby [seconds]   (default 5 for each networked figure)
#include <enet/enet.h>
#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "lobby/lobby.h"
#include "lobby/server.h"
#include "online/lobby_client.h"
#include "online/protocol.h"

namespace {

// Counts the CPU time of the calling thread alone, so sleeping or another thread's work adds
// nothing; it has to be called on the thread being measured.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int64_t nowMs() { return lobbyClockMs(); }

lobby::Endpoint address(uint32_t n, uint16_t port) { return {htonl(0x0A000000u + n), port}; }

// Plays each introduction without a network: a host opens a room, its code is decoded from the
// first outgoing message, a joiner sends that code, and both disconnect before the next pair.
// Encoding and decoding the messages is part of the time measured.
void roomsInProcess() {
    RelayTable relays(30000, 0, RelayTable::Limits{});
    LobbyLimits limits;
    limits.maxRooms = 1000000;
    Lobby lobby(limits, relays, [](const std::string&) {});
    constexpr uint32_t count = 200000;
    const double start = threadCpuSeconds();
    for (uint32_t i = 0; i < count; ++i) {
        // Even ids are hosts and odd ids joiners, so no id or address is used twice.
        const PeerId host = 2 * i, joiner = 2 * i + 1;
        lobby.connected(host, address(host, 1000), 0);
        const auto open = lobby::encode(lobby::Open{{address(host, 1000)}});
        lobby.received(host, open.data(), open.size(), 0);
        const auto out = lobby.takeOutgoing();
        const std::string code = lobby::decode(out[0].bytes.data(), out[0].bytes.size()).room.code;
        lobby.connected(joiner, address(joiner, 2000), 0);
        const auto join = lobby::encode(lobby::Join{code, {address(joiner, 2000)}});
        lobby.received(joiner, join.data(), join.size(), 0);
        lobby.takeOutgoing();
        lobby.disconnected(host);
        lobby.disconnected(joiner);
    }
    const double seconds = threadCpuSeconds() - start;
    std::printf("rooms' own work: %.0f introductions a second per core (%.2f us each)\n", count / seconds,
                seconds / count * 1e6);
}

void memoryPerRoom() {
    RelayTable relays(30000, 0, RelayTable::Limits{});
    LobbyLimits limits;
    limits.maxRooms = 1000000;
    // Both limits lie above the 100000 rooms opened, so neither refuses one while all stay open
    // together.
    limits.roomsPerAddress = 1000000;
    Lobby lobby(limits, relays, [](const std::string&) {});
    constexpr uint32_t count = 100000;
    // mallinfo2() reports the bytes malloc has handed out, so the difference is what is still held
    // after the loop; outgoing messages are taken each time to keep them out of it.
    const size_t before = mallinfo2().uordblks;
    for (uint32_t i = 0; i < count; ++i) {
        lobby.connected(i, address(i, 1000), 0);
        const auto open = lobby::encode(lobby::Open{{address(i, 1000), address(i, 1001)}});
        lobby.received(i, open.data(), open.size(), 0);
        lobby.takeOutgoing();
    }
    const size_t after = mallinfo2().uordblks;
    std::printf(
        "memory: %.0f bytes a waiting room with its host's connection record (heap), "
        "plus ENet's peer of %zu bytes (allocated up front for 4000)\n",
        static_cast<double>(after - before) / count, sizeof(ENetPeer));
}

// The lobby on its own thread, serving until told to stop; its CPU time is kept.
struct LobbyThread {
    std::unique_ptr<LobbyServer> server;
    std::atomic<bool> stop{false};
    // Stored once, as the thread leaves its loop; finish() reads it after join(), so the value is
    // final.
    std::atomic<double> cpu{0};
    std::thread thread;
    explicit LobbyThread(LobbyOptions options) : server(std::make_unique<LobbyServer>(options)) {
        std::string error;
        if (!server->start(error)) {
            std::fprintf(stderr, "bench_lobby: %s\n", error.c_str());
            std::exit(1);
        }
        thread = std::thread([this] {
            const double start = threadCpuSeconds();
            while (!stop) server->serveOnce(20);  // as the program waits
            cpu = threadCpuSeconds() - start;
        });
    }
    // Has to be called once before the struct goes, since destroying a joinable std::thread ends
    // the program. The server outlives the thread, so its counters can still be read afterwards.
    double finish() {
        stop = true;
        thread.join();
        return cpu;
    }
};

// Two arrays joined by index: slot i holds one machine's host and its client, null while it has
// none. ENet's callback carries no pointer of the caller's, so intercept() finds the client
// through them. The runs here fill 32 and 128 slots of the 1024.
LobbyClient* clientOf[1024];
ENetHost* hostOf[1024];
int machines = 0;

// ENet calls this for each datagram before parsing it. Returning 0 lets ENet go on; 1 says it has
// been dealt with, so a raw lobby datagram is swallowed even when no client is there to take it.
int intercept(ENetHost* host, ENetEvent*) {
    if (!lobby::isRaw(host->receivedData, host->receivedDataLength)) return 0;
    for (int i = 0; i < machines; ++i) {
        if (hostOf[i] == host && clientOf[i] != nullptr) {
            clientOf[i]->handleRaw({host->receivedAddress.host, host->receivedAddress.port}, host->receivedData,
                                   host->receivedDataLength, nowMs());
        }
    }
    return 1;
}

// Each on an address of its own, as players are: the lobby's limits per address stay out of the figures.
ENetHost* machine() {
    ENetAddress a{};
    a.host = htonl(0x7F000100u + static_cast<uint32_t>(machines) + 1);  // 127.0.1.x
    ENetHost* h = enet_host_create(&a, 4, 2, 0, 0);
    // Both ends of an ENet connection need the same checksum function, or their datagrams are
    // dropped.
    h->checksum = enet_crc32;
    h->intercept = intercept;
    hostOf[machines++] = h;
    return h;
}

LobbyClient::Settings settingsFor(uint16_t port, bool direct) {
    LobbyClient::Settings s;
    ENetAddress a{};
    enet_address_set_host_ip(&a, "127.0.0.1");
    s.lobby = {a.host, port};
    s.direct = direct;
    return s;
}

// One thread drives all 32 clients without blocking: each pass moves every pair on a step, then
// drains each host's events. A pair that is done or has failed is torn down and begins afresh in a
// later pass, so introductions overlap for the whole time.
void introductionsOverLoopback(int seconds) {
    LobbyOptions options;
    // Port 0 lets the system choose a free one, read back through port() once the server has
    // started.
    options.port = 0;
    options.relayPorts = 0;
    options.limits.lookups = {1000000, 1};  // each pair joins again and again
    LobbyThread lobbyThread(options);
    const uint16_t port = lobbyThread.server->port();
    constexpr int pairs = 16;
    std::vector<std::unique_ptr<LobbyClient>> clients(2 * pairs);
    for (int i = 0; i < 2 * pairs; ++i) machine();
    long introductions = 0;
    const int64_t until = nowMs() + seconds * 1000;
    while (nowMs() < until) {
        const int64_t now = nowMs();
        for (int p = 0; p < pairs; ++p) {
            auto& host = clients[2 * p];
            auto& joiner = clients[2 * p + 1];
            if (!host) {
                host = std::make_unique<LobbyClient>(hostOf[2 * p], settingsFor(port, true));
                clientOf[2 * p] = host.get();
                host->openRoom(now);
            }
            if (!joiner && host->stage() == LobbyClient::Stage::Waiting) {
                joiner = std::make_unique<LobbyClient>(hostOf[2 * p + 1], settingsFor(port, true));
                clientOf[2 * p + 1] = joiner.get();
                joiner->join(host->code(), now);
            }
            // An introduction counts once both sides are punching; whether the punch gets through
            // is not waited for.
            const bool done = joiner && host->stage() == LobbyClient::Stage::Punching &&
                              joiner->stage() == LobbyClient::Stage::Punching;
            if (done || host->stage() == LobbyClient::Stage::Failed ||
                (joiner && joiner->stage() == LobbyClient::Stage::Failed)) {
                introductions += done;
                host->leave();
                if (joiner) joiner->leave();
                // Cleared before the clients are destroyed, so intercept() cannot reach one
                // through a dangling pointer.
                clientOf[2 * p] = clientOf[2 * p + 1] = nullptr;
                host.reset();
                joiner.reset();
            }
        }
        for (int i = 0; i < 2 * pairs; ++i) {
            ENetEvent e;
            while (enet_host_service(hostOf[i], &e, 0) > 0) {
                // The client is offered each event first; a received packet it does not take
                // belongs to this loop and has to be destroyed.
                if ((clientOf[i] == nullptr || !clientOf[i]->handle(e, now)) && e.type == ENET_EVENT_TYPE_RECEIVE) {
                    enet_packet_destroy(e.packet);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Stopping the lobby first keeps the teardown below out of its CPU time.
    const double cpu = lobbyThread.finish();
    clients.clear();
    for (int i = 0; i < 2 * pairs; ++i) {
        clientOf[i] = nullptr;
        enet_host_destroy(hostOf[i]);
    }
    // Slots start from 0 again for the next measurement, whose loops count on machine i being
    // hostOf[i].
    machines = 0;
    std::printf(
        "over loopback: %ld introductions in %d s with %d pairs at once, the lobby thread busy %.2f s: "
        "%.0f introductions a second per core\n",
        introductions, seconds, pairs, cpu, static_cast<double>(introductions) / cpu);
}

// Even machines open rooms; each odd one joins the room of the machine before it and, once Ready,
// connects to the match address. Measuring starts when all 128 ends are connected, and each then
// goes on sending one message a frame until the time is up.
void relayedMatches(int seconds) {
    LobbyOptions options;
    options.port = 0;
    options.firstRelayPort = 47000;
    options.relayPorts = 100;
    LobbyThread lobbyThread(options);
    const uint16_t port = lobbyThread.server->port();
    constexpr int pairs = 64;
    std::vector<std::unique_ptr<LobbyClient>> clients(2 * pairs);
    std::vector<ENetPeer*> match(2 * pairs, nullptr);
    std::vector<bool> connected(2 * pairs, false);
    for (int i = 0; i < 2 * pairs; ++i) {
        machine();
        // Not direct, so that each pair has to meet through the relay.
        clients[i] = std::make_unique<LobbyClient>(hostOf[i], settingsFor(port, false));
        clientOf[i] = clients[i].get();
    }
    for (int p = 0; p < pairs; ++p) clients[2 * p]->openRoom(nowMs());
    // A frame's inputs message as a match sends it: a few unacknowledged
    // inputs, sometimes a checksum.
    protocol::Inputs inputs;
    inputs.inputs.assign(4, Controls{});
    const std::vector<uint8_t> message = protocol::encode(inputs);
    int64_t lastFrame = nowMs();
    int64_t measureFrom = 0;
    long sentWhileMeasured = 0;
    // Bounds the whole loop, meeting and measuring together.
    const int64_t giveUp = nowMs() + 20000;
    int ready = 0;
    while (nowMs() < giveUp) {
        const int64_t now = nowMs();
        for (int i = 0; i < 2 * pairs; ++i) {
            LobbyClient& c = *clients[i];
            if (i % 2 == 1 && c.stage() == LobbyClient::Stage::Idle && !clients[i - 1]->code().empty()) {
                c.join(clients[i - 1]->code(), now);
            }
            if (i % 2 == 1 && match[i] == nullptr && c.stage() == LobbyClient::Stage::Ready) {
                const ENetAddress to{c.matchAddress().host, c.matchAddress().port};
                match[i] = enet_host_connect(hostOf[i], &to, 2, 0);
            }
            c.update(now);
            ENetEvent e;
            while (enet_host_service(hostOf[i], &e, 0) > 0) {
                if (c.handle(e, now)) continue;
                if (e.type == ENET_EVENT_TYPE_CONNECT) {
                    // The even side never calls connect itself and learns its peer from this
                    // event.
                    match[i] = e.peer;
                    connected[i] = true;
                    ++ready;
                }
                if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
            }
        }
        if (ready == 2 * pairs && measureFrom == 0) measureFrom = now;
        // A message every 16 ms at the soonest comes near 60 a second; the rate printed is the one
        // reached.
        if (now - lastFrame >= 16) {
            lastFrame = now;
            for (int i = 0; i < 2 * pairs; ++i) {
                if (!connected[i]) continue;
                // Without flags the packet is unreliable but sequenced, so a lost one is not sent
                // again. A failed send leaves it with the caller, hence the destroy.
                ENetPacket* packet = enet_packet_create(message.data(), message.size(), 0);
                if (enet_peer_send(match[i], 1, packet) != 0) enet_packet_destroy(packet);
                enet_host_flush(hostOf[i]);
                sentWhileMeasured += measureFrom != 0;
            }
        }
        if (measureFrom != 0 && now - measureFrom >= seconds * 1000) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double elapsed = static_cast<double>(nowMs() - measureFrom) / 1000.0;
    // finish() joins the thread, so the relay's byte count no longer changes when it is read
    // below.
    const double cpu = lobbyThread.finish();
    // Counted from the first datagram, so the connections' handshakes too.
    const uint64_t bytes = lobbyThread.server->relays().bytesRelayed();
    if (ready != 2 * pairs) {
        std::printf("relay: only %d of %d machines connected\n", ready, 2 * pairs);
        return;
    }
    // The relay's CPU over the whole run, so meeting included: an upper bound.
    const double perMatchBytesPerSecond = static_cast<double>(bytes) / elapsed / pairs;
    // Matches per core scale the run to a fully busy thread: 64 matches over 5 s with 2 s of CPU
    // give 64 * 5 / 2 = 160.
    std::printf(
        "relay: %d matches sending %.0f messages a second each way for %.1f s, the lobby thread busy %.2f s: "
        "%.0f relayed matches per core\n",
        pairs, static_cast<double>(sentWhileMeasured) / elapsed / (2 * pairs), elapsed, cpu, pairs * elapsed / cpu);
    std::printf("relay: %.0f bytes a second per match (both ways, UDP payload), %.1f MB for a 3-minute match\n",
                perMatchBytesPerSecond, perMatchBytesPerSecond * 180 / 1e6);
    for (int i = 0; i < 2 * pairs; ++i) {
        clientOf[i] = nullptr;
        clients[i].reset();
        enet_host_destroy(hostOf[i]);
    }
    machines = 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (enet_initialize() != 0) return 1;
    if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;  // the lobby's one line an event
    roomsInProcess();
    memoryPerRoom();
    introductionsOverLoopback(seconds);
    relayedMatches(seconds);
    return 0;
}
