/*
 * Takes a watcher from reaching a host to holding a growing list of confirmed frames, as a set of
 * stages moved on once a tick. start() opens the way, directly or through the lobby, and receive()
 * then turns the transport's events into stage changes, from Meeting or Connecting to Waiting and
 * Watching. While waiting, the announced start is gathered piece by piece, checked, and becomes
 * the game that the frames follow on from. acknowledge() reports how far those frames reach. Once
 * the watch is under way, failures and goodbyes go through end().
 */
#include "online/watch_client.h"

#include <algorithm>

#include "fighter/player.h"
#include "frame/constants.h"
#include "game/checksum.h"
#include "match/referee.h"
#include "online/audience.h"
#include "online/words.h"

namespace {

constexpr int leaveWaitMs = 200;  // nobody waits on a watcher's goodbye
constexpr int64_t roundTripEveryMs = 500;
// Acknowledgements: of new frames at most this often (the host sends from
// the last one, so a late one costs a few frames sent again), and of none
// now and then, to say it is there.
constexpr int64_t ackEveryMs = 250;
constexpr int64_t stillHereMs = 1000;
// Far past any match, but small enough that no count can overflow.
constexpr int32_t longestCount = 1 << 20;
constexpr size_t mostBullets = 256;
constexpr int32_t mostMusicTracks = 50;
// A day of frames: past that, the host is sending what no match holds.
constexpr size_t mostFramesHeld = 24 * 3600 * framesPerSecond;

std::string audienceFull() {
    return "THAT GAME ALREADY HAS ITS " + std::to_string(Audience::maxWatchers) + " WATCHERS";
}

bool within(int32_t v, int32_t least, int32_t most) { return v >= least && v <= most; }
bool knownSide(Side side) { return side == Side::Red || side == Side::Blue; }

// queued may be -1 where action may not, so a queued value that passes here can still be no index
// into a table of actions.
bool plausibleFighter(const Fighter& p) {
    return knownSide(p.side) && within(p.pos, lane::firstCell, lane::lastCell) &&
           within(p.action, 0, actionCount - 1) && within(p.queued, -1, actionCount - 1) &&
           within(p.frame, 0, longestCount) && within(p.exposed, 0, longestCount) && within(p.down, 0, longestCount) &&
           within(p.ammo, 0, fullGun) && within(p.frozen, 0, longestCount) && within(p.invincible, 0, longestCount);
}

}  // namespace

bool plausibleLiveGame(const GameState& g) {
    if (g.scene != Scene::Title && g.scene != Scene::Battle) return false;
    if (!within(g.random.index, 0, RandomGenerator::stateSize + 1) || !within(g.musicTracks, 0, mostMusicTracks))
        return false;
    for (int s = 0; s < 2; ++s) {
        if (!plausibleFighter(g.players[s]) || !within(g.reportedAction[s], -1, actionCount - 1)) return false;
    }
    const Referee& m = g.referee;
    // The phase is compared as a number, so this relies on the phases being declared from Intro to
    // MatchOver; one placed outside that range would be refused. The two timers may be below zero,
    // unlike the counts.
    if (!within(m.phase, Intro, MatchOver) || !within(m.redWins, 0, winsForMatch) ||
        !within(m.blueWins, 0, winsForMatch) || !within(m.round, 0, longestCount) ||
        !within(m.phaseTimer, -longestCount, longestCount) || !within(m.timeLeft, -longestCount, longestCount) ||
        g.bullets.size() > mostBullets) {
        return false;
    }
    // A bullet may stand one cell outside the lane at either end, unlike a fighter. A game without
    // bullets passes.
    return std::all_of(g.bullets.begin(), g.bullets.end(), [](const Bullet& b) {
        return within(b.cell, lane::firstCell - 1, lane::lastCell + 1) && knownSide(b.side) &&
               within(b.height, 0, longestCount);
    });
}

bool WatchClient::start(int64_t nowMs, std::string& error) {
    // Both waits count from now, so neither can run out early on a clock that did not begin at
    // zero.
    startedMs_ = heardMs_ = nowMs;
    // With a room code, true means only that the transport is open and the lobby is being reached.
    // The host is found later in receive(), and a failure there shows as an ending, not as an
    // error from here.
    if (!settings_.code.empty()) {
        if (!transport_.open(error, settings_.localAddress)) return false;
        lobbyReach_.emplace(settings_.lobby, LobbyClient::Errand::Watch, settings_.code, nowMs);
        stage_ = Stage::Meeting;
        message_ = "REACHING THE LOBBY AT " + online_words::upper(settings_.lobby.host);
        return true;
    }
    address_ = settings_.hostName + ":" + std::to_string(settings_.port);
    if (!transport_.connect(settings_.hostName, settings_.port, error, settings_.localAddress)) return false;
    stage_ = Stage::Connecting;
    message_ = online_words::connectingTo(address_);
    return true;
}

void WatchClient::receive(int64_t nowMs) {
    std::vector<Transport::Event> events;
    transport_.poll(events, nowMs);
    for (const Transport::Event& e : events) {
        // An event can end the watch, and the rest of its batch must not undo that: a later
        // Connected would set the stage back to Waiting.
        if (stage_ == Stage::Ended) break;
        switch (e.kind) {
        case Transport::Event::Kind::Connected: {
            path_ = transport_.pathOf(e.peer);
            if (LobbyClient* client = transport_.lobby()) client->leave();  // no more use for it
            const protocol::Hello hello = helloFrom(settings_.build, protocol::Role::Watcher);
            transport_.send(e.peer, protocol::encode(hello), true);
            stage_ = Stage::Waiting;
            message_ = "WAITING FOR THE MATCH AT " + online_words::upper(address_);
            break;
        }
        case Transport::Event::Kind::Message:
            // Any message is a sign of life, even one that turns out to be malformed.
            heardMs_ = nowMs;
            handleMessage(protocol::decode(e.bytes.data(), e.bytes.size()), nowMs);
            break;
        case Transport::Event::Kind::Disconnected: handleDisconnected(e.reason); break;
        case Transport::Event::Kind::Unreadable: end(Ending::Lost, online_words::sentUnreadable); break;
        }
    }
    meetThroughLobby(nowMs);
    // Judged after the events, so a message handled in this tick still counts. With the default
    // wait, a host last heard at 5000 ms is given up at 15000 ms.
    if (stage_ == Stage::Connecting && nowMs - startedMs_ >= settings_.answerTimeoutMs) {
        end(Ending::NoAnswer, online_words::noGameAnsweredAt(address_));
    } else if (stage_ == Stage::Watching && nowMs - heardMs_ >= settings_.lostAfterMs) {
        end(Ending::Lost, "CONNECTION LOST");
    }
    if (stage_ == Stage::Watching && nowMs - roundTripTakenMs_ >= roundTripEveryMs) {
        roundTripTakenMs_ = nowMs;
        // Zero is not taken as a sample, since it would pull the median down.
        if (const uint32_t ms = transport_.roundTripMs(0)) roundTrip_.add(ms);
    }
}

// By code: the lobby, then the host it introduces, then the connection to
// it, whose wait for an answer starts there.
void WatchClient::meetThroughLobby(int64_t nowMs) {
    if (stage_ != Stage::Meeting) return;
    if (lobbyReach_) {
        if (!lobbyReach_->step(transport_, nowMs)) return;
        // Copied out before the reset destroys the object it comes from. Later ticks skip this
        // block and follow the transport's lobby client instead.
        const std::string problem = lobbyReach_->problem();
        lobbyReach_.reset();
        if (!problem.empty()) {
            end(Ending::NotFound, problem);
            return;
        }
    }
    const LobbyClient* client = transport_.lobby();
    if (client == nullptr) return;
    switch (client->stage()) {
    case LobbyClient::Stage::Failed: end(Ending::NotFound, online_words::upper(client->error())); return;
    case LobbyClient::Stage::Punching: message_ = "ROOM " + settings_.code + ": FINDING ITS HOST"; return;
    case LobbyClient::Stage::Relaying: message_ = online_words::tryingTheRelay; return;
    case LobbyClient::Stage::Ready: break;
    default: return;
    }
    address_ = lobby::toString(client->matchAddress());
    std::string error;
    if (!transport_.connectTo(client->matchAddress(), error)) {
        end(Ending::NoAnswer, online_words::upper(error));
        return;
    }
    stage_ = Stage::Connecting;
    startedMs_ = nowMs;
    message_ = online_words::connectingTo(address_);
}

void WatchClient::handleMessage(const protocol::Decoded& d, int64_t) {
    using Kind = protocol::Decoded::Kind;
    switch (d.kind) {
    case Kind::OtherVersion:
        end(Ending::Refused, online_words::hostRuns(Build{d.otherVersion, "", 0}, settings_.build));
        break;
    case Kind::Refuse:
        if (d.refuse.reason == protocol::RefuseReason::Full) {
            end(Ending::Refused, audienceFull());
        } else if (d.refuse.reason == protocol::RefuseReason::Version) {
            end(Ending::Refused, online_words::hostRuns(Build{d.refuse.protocol, d.refuse.gameVersion, d.refuse.rules},
                                                        settings_.build));
        } else {
            // A refusal for any other reason is counted but does not end the watch.
            ++malformed_;
        }
        break;
    case Kind::WatchStart: beginStart(d.watchStart); break;
    case Kind::WatchState: takePiece(d.watchState); break;
    case Kind::WatchInputs: takeFrames(d.watchInputs); break;
    default: ++malformed_; break;
    }
}

void WatchClient::beginStart(const protocol::WatchStart& m) {
    // A second announcement is ignored. Taking it would throw away the pieces gathered so far and
    // change the size and hash they are checked against.
    if (startAnnounced_) {
        ++malformed_;
        return;
    }
    startAnnounced_ = true;
    expected_ = m;
    stateBytes_.clear();
}

// The pieces come in order on the reliable channel; the last one makes the
// start, if it reads as a game a match can be in.
void WatchClient::takePiece(const protocol::WatchState& m) {
    // A piece must begin exactly where the bytes held end, so a repeated or skipped one is counted
    // and dropped. With 1000 of 1500 bytes held, the next must have offset 1000 and carry at most
    // 500.
    if (!startAnnounced_ || stage_ != Stage::Waiting || m.offset != stateBytes_.size() ||
        stateBytes_.size() + m.bytes.size() > expected_.stateBytes) {
        ++malformed_;
        return;
    }
    stateBytes_.insert(stateBytes_.end(), m.bytes.begin(), m.bytes.end());
    if (stateBytes_.size() < expected_.stateBytes) return;
    GameState game;
    // The order matters: the hash is checked before the bytes are parsed, and game is examined
    // only once it has been read. Its frame count must agree with the announcement because the
    // frames that follow are numbered from there.
    const bool reads = hashBytes(stateBytes_.data(), stateBytes_.size()) == expected_.stateHash &&
                       readCanonicalBytes(stateBytes_.data(), stateBytes_.size(), game) && plausibleLiveGame(game) &&
                       game.frameCount == expected_.frame;
    if (!reads) {
        end(Ending::Broken, "THE HOST SENT A GAME THAT DOES NOT READ");
        return;
    }
    start_ = game;
    startFrame_ = expected_.frame;
    delay_ = expected_.delay;
    stateBytes_ = {};
    stage_ = Stage::Watching;
    message_ = "WATCHING";
}

// Frames past the ones held go on the end; a message that starts past the
// end leaves a gap and is dropped (the host sends from what is acknowledged).
void WatchClient::takeFrames(const protocol::WatchInputs& m) {
    // Frames that arrive before the start is complete are dropped without counting as malformed.
    if (stage_ != Stage::Watching) return;
    const uint64_t held = static_cast<uint64_t>(startFrame_) + frames_.size();
    if (m.firstFrame < startFrame_ || m.firstFrame > held) {
        if (m.firstFrame < startFrame_) ++malformed_;
        return;
    }
    // Skips what is already held. With start frame 100 and 20 frames held, held is 120; a message
    // of 10 frames from 115 starts at i = 5 and adds frames 120 to 124. One that ends before 120
    // adds nothing.
    for (size_t i = static_cast<size_t>(held - m.firstFrame); i < m.frames.size(); ++i) frames_.push_back(m.frames[i]);
    if (frames_.size() > mostFramesHeld) end(Ending::Broken, "THE HOST SENT MORE FRAMES THAN A MATCH HAS");
}

void WatchClient::handleDisconnected(uint32_t reason) {
    // Tested first, whatever the reason given: a connection that was never made means no game
    // answered, not that a match ended.
    if (stage_ == Stage::Connecting) {
        end(Ending::NoAnswer, online_words::noGameAnsweredAt(address_));
    } else if (reason == static_cast<uint32_t>(protocol::RefuseReason::Full)) {
        end(Ending::Refused, audienceFull());
    } else {
        end(Ending::Over, "THE MATCH IS OVER");
    }
}

void WatchClient::acknowledge(int64_t nowMs) {
    if (stage_ != Stage::Waiting && stage_ != Stage::Watching) return;
    protocol::WatchAck ack;
    // This is the first frame not yet held: 120 for a start at 100 with 20 frames. While waiting
    // it is 0.
    ack.frame = startFrame_ + static_cast<uint32_t>(frames_.size());
    const int64_t since = nowMs - acknowledgedMs_;
    // New frames are reported once 250 ms have passed since the last acknowledgement; with nothing
    // new, the same number goes out again after 1000 ms.
    if (since < ackEveryMs || (ack.frame == acknowledged_ && since < stillHereMs)) return;
    transport_.send(0, protocol::encode(ack), false);
    acknowledged_ = ack.frame;
    acknowledgedMs_ = nowMs;
}

void WatchClient::end(Ending ending, std::string message) {
    // The first ending stays, so leave() after a lost connection keeps Lost and its message, and
    // the transport is not closed twice.
    if (stage_ == Stage::Ended) return;
    stage_ = Stage::Ended;
    ending_ = ending;
    message_ = std::move(message);
    transport_.close(0, 0, leaveWaitMs);
}

void WatchClient::leave() { end(Ending::Left, "LEFT"); }

WatchClient::Figures WatchClient::figures() const {
    Figures f;
    f.medianRoundTripMs = roundTrip_.overall();
    f.bytesSent = transport_.bytesSent();
    f.bytesReceived = transport_.bytesReceived();
    f.malformed = malformed_;
    f.path = path_;
    return f;
}
