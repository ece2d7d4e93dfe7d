// A host's visitors. Before the match each has a second to say hello, and one
// that says anything else, or nothing, is let go; a hello from another build
// is refused, naming both. A fitting visitor has its round trip measured with
// a few pings, and the first one measured becomes the opponent, so a visitor
// that connects and says nothing cannot keep a real joiner out. Once there is
// an opponent, every player among the visitors is told at once that the game
// is taken (one silent past its second too). A visitor who says hello as a
// watcher, before or during the match, is handed on to the audience.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "online/build.h"
#include "online/protocol.h"
#include "online/round_trip.h"
#include "online/transport.h"

class Greeting {
public:
    struct Settings {
        Build build;
        int64_t helloWithinMs = 1000;
        int64_t pingsWithinMs = 1000;
    };
    struct Opponent {
        int peer;
        std::optional<int> delay;  // what the joiner's player asked for
        uint32_t roundTripMs;
    };

    Greeting(Transport& transport, Settings settings) : transport_(transport), settings_(std::move(settings)) {}

    void arrived(int peer, int64_t nowMs);
    void heard(int peer, const protocol::Decoded& message, int64_t nowMs);
    void left(int peer);
    // Pings the visitors being measured and lets go of those past their
    // time; the opponent, once one is measured. From then on the game is
    // taken, and this only sees the refused off.
    std::optional<Opponent> tick(int64_t nowMs);
    // The visitors who said hello as watchers since the last call.
    std::vector<int> takeWatchers() { return std::exchange(watchers_, {}); }
    // Turns a visitor away, telling it why; it is let go if it does not hang up.
    void refuse(int peer, protocol::RefuseReason reason, int64_t nowMs);

    // The builds of the last visitor refused for its build, for the host's
    // screen: "<theirs> TRIED TO JOIN <ours>"; empty while there was none.
    const std::string& refusal() const { return refusal_; }
    uint64_t malformed() const { return malformed_; }

private:
    struct Visitor {
        int peer;
        int64_t arrivedMs;
        std::optional<int64_t> introducedMs;  // when it said hello
        std::optional<int> delay;
        RoundTrip roundTrip;
        int pongs = 0;
    };

    void letGoOfTheRefused(int64_t nowMs);
    bool fits(int peer, const Build& theirs, int64_t nowMs);
    std::vector<Visitor>::iterator find(int peer);

    Transport& transport_;
    Settings settings_;
    std::vector<Visitor> visitors_;
    std::vector<int> watchers_;
    // Visitors refused and told why: (peer, since when). One that does not
    // hang up in time is cut off, so that it keeps no slot.
    std::vector<std::pair<int, int64_t>> refused_;
    bool taken_ = false;
    std::string refusal_;
    uint64_t malformed_ = 0;
};
