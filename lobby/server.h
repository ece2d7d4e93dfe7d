// hollowdrawn-lobby on the network: the ENet host on the lobby's port, one
// UDP socket per relayed match, and one thread that waits on all of them.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lobby/bridge_mail.h"
#include "lobby/bridge_set.h"
#include "lobby/lobby.h"
#include "lobby/options.h"
#include "lobby/relay.h"
#include "lobby/web_server.h"

struct _ENetHost;
struct _ENetPeer;

class LobbyServer {
public:
    // Writes its log with `log`; none: on stderr.
    explicit LobbyServer(const LobbyOptions& options, Lobby::Log log = {});
    ~LobbyServer();
    LobbyServer(const LobbyServer&) = delete;
    LobbyServer& operator=(const LobbyServer&) = delete;

    bool start(std::string& error);
    // Serves until `stop` is set (by a signal).
    void run(const volatile std::sig_atomic_t& stop);
    // One round: waits up to `waitMs` for datagrams, then handles what came.
    void serveOnce(int waitMs);
    uint16_t port() const;  // the lobby's, once started (the one chosen, for port 0)
    const Lobby& lobby() const { return lobby_; }
    const RelayTable& relays() const { return relays_; }

private:
    void serveEnet(int64_t nowMs);
    void serveRelay(size_t slot, int64_t nowMs);
    void flush();
    void expireRelays(int64_t nowMs);
    bool openRelaySocket(size_t slot);

    LobbyOptions options_;
    Lobby::Log log_;
    RelayTable relays_;
    Lobby lobby_;
    _ENetHost* host_ = nullptr;
    std::vector<int> relaySockets_;  // by slot; -1 while closed
    std::mutex lobbyLock_;           // the web side's thread touches lobby_ too
    BridgeMail bridgeMail_;          // under lobbyLock_
    BridgeSet bridges_;
    std::unique_ptr<WebServer> web_;  // last: it goes first, while the lobby is there
};

int64_t lobbyClockMs();
