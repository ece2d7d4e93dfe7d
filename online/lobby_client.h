// The game's side of the lobby, over the ENet host the game plays on, so that
// the lobby sees, and the other player reaches, the very socket of the match.
//
// A host opens a room and gets its code; a joiner gives the code. Once the
// lobby has introduced the two, both send punches at once to every address
// the other has (its local ones and its public one), each from the shared
// socket, and answer every punch of theirs: the first answer proves a path
// both ways through both routers. When none comes within `directMs`, either
// side asks the lobby for a relay port; both bind their socket to it, and
// the match goes through the relay.
//
// A watcher looks the code up and is introduced to the host alone: the two
// punch the same way, with a token of their own, and the host answers on
// through its match; failing that, the two get a relay port of their own.
//
// The game feeds this the ENet events of the host (handle) and the raw
// datagrams its intercept sees (handleRaw), and calls update() every tick.
// When the joiner or watcher is Ready it connects to matchAddress(); the
// host goes on waiting for that connection and tells its path by pathOf().
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "online/lobby_protocol.h"

struct _ENetHost;
struct _ENetPeer;
typedef struct _ENetEvent ENetEvent;

class LobbyClient {
public:
    enum class Stage {
        Idle,
        Reaching,  // connecting to the lobby
        Waiting,   // a host with its code, until a joiner comes
        Punching,  // introduced: trying the direct paths
        Relaying,  // asked for the relay, binding to it
        Ready,     // a path: the joiner connects to matchAddress()
        Failed,
    };
    enum class Path { None, Lan, Direct, Relayed };
    enum class Errand { Host, Join, Watch };  // what a game comes to the lobby for
    struct Settings {
        lobby::Endpoint lobby;
        std::vector<lobby::Endpoint> locals;  // the shared socket's addresses on its own networks
        int64_t reachMs = 5000;               // the lobby must have answered by then
        int64_t directMs = 2000;              // a direct path must have answered by then
        int64_t relayMs = 5000;               // then the relay, by this much later
        int64_t punchEveryMs = 40;
        // False: no punches, straight to the relay (for a network known to
        // let none through).
        bool direct = true;
    };

    LobbyClient(_ENetHost* host, Settings settings);
    ~LobbyClient();
    LobbyClient(const LobbyClient&) = delete;
    LobbyClient& operator=(const LobbyClient&) = delete;

    void openRoom(int64_t nowMs);
    void join(const std::string& code, int64_t nowMs);
    void watch(const std::string& code, int64_t nowMs);
    // An ENet event of the shared host: true when it was the lobby's, and is handled.
    bool handle(const ENetEvent& e, int64_t nowMs);
    // A datagram the shared host's intercept caught: true when it was ours.
    bool handleRaw(lobby::Endpoint from, const uint8_t* data, size_t size, int64_t nowMs);
    // Punches, binds and timeouts.
    void update(int64_t nowMs);
    // A host's address as its router forwards it, once the router said so:
    // the lobby passes it to joiners as one more address to punch.
    void mappedAt(lobby::Endpoint address);
    // Leaves the lobby (a host's room closes with it); a path found stays.
    void leave();

    Stage stage() const { return stage_; }
    const std::string& code() const { return code_; }
    const std::string& error() const { return error_; }
    bool atLobby() const { return lobbyPeer_ != nullptr && connected_; }
    // Whether the lobby ever answered: a failure after that is not for want of a lobby.
    bool reached() const { return reached_; }
    Path path() const { return path_; }
    // Where the joiner's match connects: the other player, or the relay port.
    lobby::Endpoint matchAddress() const { return matchAddress_; }
    // The path of a connection that came from `from` (the host's view).
    Path pathOf(lobby::Endpoint from) const;

private:
    void connect(int64_t nowMs);
    void sendToLobby(const std::vector<uint8_t>& bytes);
    void sendRaw(lobby::Endpoint to, lobby::RawKind kind, lobby::Side side);
    void sendRaw(lobby::Endpoint to, lobby::RawKind kind, lobby::Side side, const lobby::Token& token);
    void received(const uint8_t* data, size_t size, int64_t nowMs);
    void introduced(const lobby::Introduction& m, int64_t nowMs);
    void found(const lobby::Found& m, int64_t nowMs);
    void watcherComing(const lobby::WatcherComing& m, int64_t nowMs);
    void punchWatchers(int64_t nowMs);
    void tellMapped();
    void fail(const std::string& why);
    void settle(Path path, lobby::Endpoint at);
    lobby::Side side() const { return hosting_ ? lobby::Side::Host : lobby::Side::Joiner; }

    _ENetHost* host_;
    Settings settings_;
    _ENetPeer* lobbyPeer_ = nullptr;
    bool connected_ = false;
    bool reached_ = false;
    bool hosting_ = false;
    bool watching_ = false;
    std::string wantedCode_;
    Stage stage_ = Stage::Idle;
    std::string code_;
    std::string error_;
    int64_t stageSinceMs_ = 0;
    int64_t lastSendMs_ = 0;

    lobby::Token token_{};
    lobby::Endpoint peerPublic_;
    std::vector<lobby::Endpoint> peerLocals_;
    std::optional<lobby::Endpoint> peerMapped_;  // the host's forwarded address, for a joiner
    bool lobbyReadsMapped_ = false;
    std::optional<lobby::Endpoint> mapped_;  // this host's, and whether the lobby has it
    bool mappedTold_ = false;
    std::optional<lobby::Endpoint> relay_;
    bool relayBound_ = false;
    bool relayAsked_ = false;
    Path path_ = Path::None;
    lobby::Endpoint matchAddress_;

    // A host's punches towards watchers the lobby has sent its way.
    struct WatcherPunch {
        lobby::Token token{};
        std::vector<lobby::Endpoint> to;
        int64_t untilMs = 0;
        std::optional<lobby::Endpoint> relay;
        bool relayBound = false;
    };
    WatcherPunch* watcherOf(const lobby::Token& token);
    std::vector<WatcherPunch> watchers_;
    int64_t lastWatcherPunchMs_ = 0;
};

// "lan", "direct", "relayed": the native and the page's clients say the same.
inline const char* pathName(LobbyClient::Path path) {
    switch (path) {
    case LobbyClient::Path::Lan: return "lan";
    case LobbyClient::Path::Direct: return "direct";
    case LobbyClient::Path::Relayed: return "relayed";
    case LobbyClient::Path::None: break;
    }
    return "none";
}
