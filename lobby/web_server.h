// The lobby's side for browsers on one TCP port, by libwebsockets: the files
// of --web over HTTP, and the WebSocket endpoint /lobby where pages meet by
// room code (WebRooms). It runs on a thread of its own, so that a large file
// going out never waits on the lobby's UDP round; it touches the lobby only
// under the lock the lobby's own thread holds while it works.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lobby/bridge_mail.h"
#include "lobby/ice_servers.h"
#include "lobby/lobby.h"
#include "lobby/web_files.h"
#include "lobby/web_rooms.h"

struct lws;
struct lws_context;

struct WebOptions {
    std::string folder;  // empty: no web side
    uint16_t port = 8080;
    uint32_t bindAddress = 0;          // network order; 0: every address
    std::vector<std::string> origins;  // pages of other sites let in, "https://host[:port]"
    uint32_t proxy = 0;                // a reverse proxy's address (network order) whose X-Forwarded-For counts
    WebLimits limits;
    IceServers ice;  // handed to each page in a room
};

class WebServer {
public:
    // Its log is the lobby's: every line it writes is a refusal or a room's.
    WebServer(const WebOptions& options, Lobby& lobby, std::mutex& lobbyLock, BridgeMail& bridgeMail);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Reads the folder and opens the port; then serves on its own thread.
    bool start(std::string& error);

    // From any thread: the bridges have posted something for the pages.
    void wake();

    // libwebsockets' callback and timer, which come back here.
    int onEvent(lws* wsi, int reason, void* session, void* in, size_t len);
    void onTimer();

private:
    struct Frame {
        std::string bytes;
        bool binary = false;
    };
    struct Queue {
        lws* wsi = nullptr;
        std::deque<Frame> frames;
        std::string partial;  // a message arriving in fragments
        bool closing = false;
    };
    int serveFile(lws* wsi, void* session, const char* uri);
    int writeBody(lws* wsi, void* session);
    bool originAllowed(lws* wsi);
    lobby::Endpoint clientOf(lws* wsi) const;
    int acceptSocket(lws* wsi, void* session);
    int receive(lws* wsi, void* session, const void* in, size_t len);
    int writeText(lws* wsi, void* session);
    void flush();

    WebOptions options_;
    Lobby& lobby_;
    std::mutex& lock_;
    WebFiles files_;
    WebRooms rooms_;
    lws_context* context_ = nullptr;
    std::unordered_map<WebId, Queue> queues_;
    WebId nextId_ = 1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    struct Timer;
    std::unique_ptr<Timer> timer_;
};
