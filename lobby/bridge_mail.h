// What the lobby's two threads pass each other for the bridges between
// pages and games: the web side's thread has the pages' WebSockets, the
// lobby's own thread the bridges' UDP ports. Touched only under the lobby's
// lock; each side wakes the other when it has posted something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "lobby/bridge.h"

struct BridgeMail {
    struct ToGame {
        enum class Kind { Message, Ping, Close } kind = Kind::Message;
        size_t slot = 0;
        bool reliable = true;
        std::vector<uint8_t> bytes;
        uint32_t reason = 0;  // Close
    };
    struct ToPage {
        uint32_t page = 0;
        size_t slot = 0;
        bool start = false;    // the bridge is up: the page's link goes through the lobby now
        bool watcher = false;  // with start: the game comes to watch the page's match
        Bridge::ToPage what;
    };
    std::vector<ToGame> toGame;
    std::vector<ToPage> toPage;
    std::function<void()> wakeGameSide;  // set by the lobby's thread

    void post(ToGame m) {
        toGame.push_back(std::move(m));
        if (wakeGameSide) wakeGameSide();
    }
};
