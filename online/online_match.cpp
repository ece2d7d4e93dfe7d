#include "online/online_match.h"

#include <algorithm>

#include "game/checksum.h"
#include "online/input_delay.h"
#include "online/words.h"

namespace {

// Why a connection was closed, carried by the disconnection itself (a
// refusal carries its reason instead).
constexpr uint32_t closedNormally = 0;
// How long an ending waits for the other side to confirm its goodbye; a
// side given up for lost is likely gone, so it is not waited for long.
constexpr int goodbyeWaitMs = 1000;
constexpr int givenUpWaitMs = 200;
// A gap in the other side's inputs is asked for again after this many
// round trips, and never sooner than this.
constexpr int64_t gapRoundTrips = 3;
constexpr int64_t gapLeastMs = 100;

std::string outOfStep(uint32_t frame) { return "THE GAMES WENT OUT OF STEP AT FRAME " + std::to_string(frame); }

// Clocks travel as 32-bit milliseconds, wrapping.
uint32_t clock32(int64_t ms) { return static_cast<uint32_t>(ms); }
bool later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

}  // namespace

OnlineMatch::OnlineMatch(OnlineSettings settings) : settings_(std::move(settings)) {}

// Where a joiner would come to; a page has no port of its own.
std::string OnlineMatch::onPort() const {
    return transport_.port() == 0 ? std::string() : " ON PORT " + std::to_string(transport_.port());
}

bool OnlineMatch::start(int64_t nowMs, std::string& error) {
    startedMs_ = nowMs_ = connectingSinceMs_ = nowMs;
    if (settings_.hosting) {
        if (!transport_.listen(settings_.port, error)) return false;
        greeting_.emplace(transport_,
                          Greeting::Settings{settings_.build, settings_.helloWithinMs, settings_.pingsWithinMs});
        audience_.emplace(transport_, 0);
        stage_ = Stage::Waiting;
        message_ = "WAITING FOR AN OPPONENT" + onPort();
        if (!settings_.lobby.host.empty()) lobbyReach_.emplace(settings_.lobby, LobbyClient::Errand::Host, "", nowMs);
        return true;
    }
    if (!settings_.joinCode.empty()) {
        if (!transport_.open(error)) return false;
        lobbyReach_.emplace(settings_.lobby, LobbyClient::Errand::Join, settings_.joinCode, nowMs);
        opponent_ = 0;  // the first connection, once the lobby has found the host
        stage_ = Stage::Meeting;
        message_ = "REACHING THE LOBBY AT " + online_words::upper(settings_.lobby.host);
        return true;
    }
    address_ = settings_.hostName + ":" + std::to_string(settings_.port);
    if (!transport_.connect(settings_.hostName, settings_.port, error)) return false;
    opponent_ = 0;  // the host, the one connection a joiner has
    stage_ = Stage::Connecting;
    message_ = online_words::connectingTo(address_);
    return true;
}

void OnlineMatch::receive(int64_t nowMs, Effects& toPlay) {
    const int64_t awayMs = nowMs - nowMs_;
    nowMs_ = nowMs;
    std::vector<Transport::Event> events;
    transport_.poll(events, nowMs);
    for (const Transport::Event& e : events) handleEvent(e, nowMs);
    if (stage_ == Stage::Playing && !opponentLeft_ && awayMs >= settings_.lostAfterMs) {
        // This side did not run for as long as the other waits for a decided
        // frame, so the other has given the match up, and its goodbye may
        // have been lost while nobody read the socket. What piled up there
        // meanwhile is no sign of life, unless it said how the match ended.
        end(Ending::Lost, "CONNECTION LOST");
        return;
    }
    meetThroughLobby(nowMs);
    if (greeting_ && stage_ != Stage::Ended) {
        if (stage_ == Stage::Waiting && !greeting_->refusal().empty()) {
            message_ = "WAITING" + onPort() + ": " + greeting_->refusal();
        }
        if (const auto joiner = greeting_->tick(nowMs)) welcome(*joiner, nowMs);
        admitWatchers(nowMs);
    }
    if (stage_ == Stage::Playing) {
        session_->settle(toPlay);
        takeTheirTime(nowMs);
        askAgainForGap(nowMs);
        watchdog_.observe(session_->decidedEnd(), nowMs);
    }
    checkDesync();
    checkTimeouts(nowMs);
    countRunAgain(nowMs);
}

// Finding the lobby, then, for a joiner by code, the other player. A host's
// room stays open through the match, for watchers to find it by its code;
// whatever befalls the lobby then is no concern of the match.
void OnlineMatch::meetThroughLobby(int64_t nowMs) {
    if (stage_ != Stage::Meeting && stage_ != Stage::Waiting) return;
    if (lobbyReach_) {
        if (!lobbyReach_->step(transport_, nowMs)) return;
        const std::string problem = lobbyReach_->problem();
        lobbyReach_.reset();
        if (!problem.empty()) {
            lobbyFailed(problem, false);
            return;
        }
    }
    if (LobbyClient* room = settings_.hosting && mapped_ ? transport_.lobby() : nullptr) room->mappedAt(*mapped_);
    const LobbyClient* client = transport_.lobby();
    if (client == nullptr || !lobbyProblem_.empty()) return;
    if (client->stage() == LobbyClient::Stage::Failed) {
        lobbyFailed(online_words::upper(client->error()), client->reached());
        return;
    }
    if (stage_ != Stage::Meeting) return;
    switch (client->stage()) {
    case LobbyClient::Stage::Ready: {
        const lobby::Endpoint at = client->matchAddress();
        address_ = lobby::toString(at);
        std::string error;
        if (!transport_.connectTo(at, error)) {
            end(Ending::NoAnswer, online_words::upper(error));
            return;
        }
        stage_ = Stage::Connecting;
        connectingSinceMs_ = nowMs;
        message_ =
            std::string("CONNECTING TO THE OTHER PLAYER (") + online_words::upper(pathName(client->path())) + ")";
        break;
    }
    case LobbyClient::Stage::Punching: message_ = "ROOM " + settings_.joinCode + ": MEETING THE OTHER PLAYER"; break;
    case LobbyClient::Stage::Relaying: message_ = online_words::tryingTheRelay; break;
    default: break;
    }
}

void OnlineMatch::lobbyFailed(const std::string& why, bool reached) {
    lobbyReach_.reset();
    if (stage_ == Stage::Meeting) {
        end(reached ? Ending::NotMet : Ending::NoLobby, why);
        return;
    }
    if (stage_ != Stage::Waiting) return;
    lobbyProblem_ = why + " - WAITING FOR DIRECT JOINERS" + onPort();
    message_ = lobbyProblem_;
}

std::string OnlineMatch::roomCode() const {
    const LobbyClient* client = transport_.lobby();
    // A room the lobby forgot (it stopped) leads nobody here any more.
    const bool open = client != nullptr && settings_.hosting && lobbyProblem_.empty();
    return open ? client->code() : std::string();
}

void OnlineMatch::handleEvent(const Transport::Event& e, int64_t nowMs) {
    if (stage_ == Stage::Ended) return;
    switch (e.kind) {
    case Transport::Event::Kind::Connected:
        if (greeting_) {
            greeting_->arrived(e.peer, nowMs);
        } else if (stage_ == Stage::Connecting) {
            // A joiner by code has no more use for the lobby.
            if (LobbyClient* client = transport_.lobby()) client->leave();
            protocol::Hello hello = helloFrom(settings_.build, protocol::Role::Player);
            hello.delay = settings_.delay ? static_cast<uint8_t>(*settings_.delay) : protocol::autoDelay;
            transport_.send(e.peer, protocol::encode(hello), true);
        }
        break;
    case Transport::Event::Kind::Message: {
        const protocol::Decoded d = protocol::decode(e.bytes.data(), e.bytes.size());
        if (audience_ && audience_->has(e.peer)) {
            audience_->heard(e.peer, d, nowMs);
        } else if (stage_ == Stage::Playing && e.peer == opponent_) {
            hearOpponent(d, nowMs);
        } else if (greeting_) {
            greeting_->heard(e.peer, d, nowMs);
        } else if (stage_ == Stage::Connecting) {
            hearHost(d, nowMs);
        }
        break;
    }
    case Transport::Event::Kind::Disconnected: handleDisconnected(e.peer, e.reason); break;
    case Transport::Event::Kind::Unreadable: handleUnreadable(e.peer); break;
    }
}

std::string OnlineMatch::refusedBy(const Build& host) const { return online_words::hostRuns(host, settings_.build); }

// Joining: the host's answer to our hello.
void OnlineMatch::hearHost(const protocol::Decoded& d, int64_t nowMs) {
    using Kind = protocol::Decoded::Kind;
    switch (d.kind) {
    case Kind::OtherVersion: end(Ending::Refused, refusedBy(Build{d.otherVersion, "", 0})); break;
    case Kind::Refuse:
        if (d.refuse.reason == protocol::RefuseReason::Busy) {
            end(Ending::Refused, "THAT GAME ALREADY HAS AN OPPONENT");
        } else {
            end(Ending::Refused, refusedBy(Build{d.refuse.protocol, d.refuse.gameVersion, d.refuse.rules}));
        }
        break;
    case Kind::Ping: transport_.send(opponent_, protocol::encode(protocol::Pong{d.ping.clockMs}), false); break;
    case Kind::Welcome: startPlaying(opponent_, d.welcome.seed, d.welcome.musicTracks, d.welcome.delay, nowMs); break;
    case Kind::Inputs: break;  // the host's first inputs may overtake its welcome
    default: ++malformed_; break;
    }
}

void OnlineMatch::hearOpponent(const protocol::Decoded& d, int64_t nowMs) {
    using Kind = protocol::Decoded::Kind;
    switch (d.kind) {
    case Kind::Inputs: handleInputs(d.inputs, nowMs); break;
    case Kind::Bye:
        for (size_t i = 0; i < d.bye.inputs.size(); ++i) {
            if (session_->addRemoteInput(d.bye.firstFrame + static_cast<uint32_t>(i), d.bye.inputs[i]) ==
                RollbackSession::Received::OutOfRange) {
                ++malformed_;
                break;
            }
        }
        opponentLeft_ = true;
        break;
    case Kind::Desync: believeDesync(d.desync); break;
    case Kind::Resend:
        if (!session_->resendFrom(d.resend.frame)) ++malformed_;
        break;
    case Kind::Ping:
    case Kind::Pong:
    case Kind::Welcome: break;  // the handshake's stragglers
    default: ++malformed_; break;
    }
}

void OnlineMatch::handleInputs(const protocol::Inputs& m, int64_t nowMs) {
    RollbackSession& s = *session_;
    // The other side cannot be more frames ahead than the prediction
    // window allows past the inputs it has from this side.
    if (static_cast<uint64_t>(m.senderFrame) >
            static_cast<uint64_t>(s.localInputEnd()) + RollbackSession::predictionWindow ||
        !s.remoteAcknowledged(m.acknowledged)) {
        ++malformed_;
        return;
    }
    for (size_t i = 0; i < m.inputs.size(); ++i) {
        const auto taken = s.addRemoteInput(m.firstFrame + static_cast<uint32_t>(i), m.inputs[i]);
        if (taken == RollbackSession::Received::OutOfRange) ++malformed_;
        if (taken == RollbackSession::Received::Gap && gapFrom_ != s.remoteInputEnd()) {
            gapFrom_ = s.remoteInputEnd();
            gapAskedMs_ = nowMs;
        }
        if (taken == RollbackSession::Received::OutOfRange || taken == RollbackSession::Received::Gap) break;
    }
    // The sender checksums frames it has decided: its inputs of them are
    // here, and it holds this side's.
    if (m.checksumFrame) checksums_.remote(*m.checksumFrame, m.checksum, std::min(s.remoteInputEnd(), m.acknowledged));
    if (theirClockHeardMs_ >= 0 && !later(m.clockMs, theirClockMs_)) return;  // overtaken by a newer one
    theirClockMs_ = m.clockMs;
    theirClockHeardMs_ = nowMs;
    // The frame the other side had just run when it sent this: by what it
    // says, or by its inputs, whichever is later; a claim of lagging behind
    // its own inputs is not believed.
    const int64_t made = static_cast<int64_t>(m.firstFrame) + static_cast<int64_t>(m.inputs.size()) - delay_;
    newest_ = Stamp{std::max<int64_t>(m.senderFrame, made) - 1, m.echoMs, m.heldMs, m.advantage};
}

void OnlineMatch::takeTheirTime(int64_t nowMs) {
    // One report a tick: a burst that waited in the socket (this side was
    // held up) says nothing about the link.
    if (!newest_) return;
    roundTrip_.echo(clock32(nowMs), newest_->echoMs, newest_->heldMs);
    if (roundTrip_.known()) {
        timeSync_.heard(session_->nextFrame(), newest_->remoteFrame, roundTrip_.current(), newest_->lead);
    }
    newest_.reset();
}

void OnlineMatch::askAgainForGap(int64_t nowMs) {
    if (!gapFrom_) return;
    if (session_->remoteInputEnd() > *gapFrom_) {
        gapFrom_.reset();
        return;
    }
    const int64_t wait = std::max<int64_t>(gapLeastMs, gapRoundTrips * roundTrip_.current());
    if (nowMs - gapAskedMs_ < wait) return;
    transport_.send(opponent_, protocol::encode(protocol::Resend{*gapFrom_}), false);
    gapAskedMs_ = nowMs;
}

void OnlineMatch::checkTimeouts(int64_t nowMs) {
    if (stage_ == Stage::Connecting && nowMs - connectingSinceMs_ >= settings_.answerTimeoutMs) {
        end(Ending::NoAnswer, online_words::noGameAnsweredAt(address_));
    } else if (stage_ == Stage::Playing && !opponentLeft_ && watchdog_.stalledMs(nowMs) >= settings_.lostAfterMs) {
        end(Ending::Lost, "CONNECTION LOST");
    }
}

void OnlineMatch::countRunAgain(int64_t nowMs) {
    if (!session_) return;
    runAgainHistory_.emplace_back(nowMs, session_->counters().framesRunAgain);
    while (runAgainHistory_.size() > 1 && nowMs - runAgainHistory_.front().first > 1000) runAgainHistory_.pop_front();
}

void OnlineMatch::admitWatchers(int64_t nowMs) {
    for (int peer : greeting_->takeWatchers()) {
        if (audience_->full()) {
            greeting_->refuse(peer, protocol::RefuseReason::Full, nowMs);
        } else {
            audience_->admit(peer, nowMs);
        }
    }
}

void OnlineMatch::handleDisconnected(int peer, uint32_t reason) {
    if (greeting_) greeting_->left(peer);
    if (audience_) audience_->left(peer);
    if (peer != opponent_) return;
    opponent_ = -1;
    if (stage_ == Stage::Connecting) {
        if (reason == static_cast<uint32_t>(protocol::RefuseReason::Busy)) {
            end(Ending::Refused, "THAT GAME ALREADY HAS AN OPPONENT");
        } else {
            end(Ending::NoAnswer, online_words::noGameAnsweredAt(address_));
        }
        return;
    }
    if (stage_ == Stage::Playing && !opponentLeft_) end(Ending::Lost, "CONNECTION LOST");
}

// Nothing more would ever arrive from that connection: the opponent's ends
// the match at once, a visitor's or a watcher's is let go.
void OnlineMatch::handleUnreadable(int peer) {
    ++malformed_;
    if (peer == opponent_ && (stage_ == Stage::Playing || stage_ == Stage::Connecting)) {
        end(Ending::Lost, online_words::sentUnreadable);
        return;
    }
    if (greeting_) greeting_->left(peer);
    if (audience_) audience_->left(peer);
    transport_.drop(peer, closedNormally);
}

void OnlineMatch::welcome(const Greeting::Opponent& joiner, int64_t nowMs) {
    protocol::Welcome w;
    w.protocol = settings_.build.protocol;
    w.seed = settings_.seed;
    w.musicTracks = static_cast<uint8_t>(std::clamp(settings_.musicTracks, 0, 50));
    w.delay = static_cast<uint8_t>(input_delay::agreed(settings_.delay, joiner.delay, joiner.roundTripMs));
    transport_.send(joiner.peer, protocol::encode(w), true);
    roundTrip_.add(joiner.roundTripMs);
    startPlaying(joiner.peer, w.seed, w.musicTracks, w.delay, nowMs);
}

void OnlineMatch::startPlaying(int peer, uint32_t seed, int32_t musicTracks, int delay, int64_t nowMs) {
    opponent_ = peer;
    path_ = transport_.pathOf(peer);
    delay_ = delay;
    session_ = std::make_unique<RollbackSession>(localSide(), delay, newGame(seed, musicTracks), settings_.advance);
    if (audience_) audience_->setDelay(delay);
    stage_ = Stage::Playing;
    message_ = "CONNECTED";
    watchdog_.start(nowMs);
}

void OnlineMatch::end(Ending ending, std::string message) {
    if (stage_ == Stage::Ended) return;
    stage_ = Stage::Ended;
    ending_ = ending;
    message_ = std::move(message);
    // A side given up, or a host that refused or never answered, is not
    // waited for long.
    const bool briefly = ending == Ending::Lost || ending == Ending::Refused || ending == Ending::NoAnswer;
    if (LobbyClient* client = transport_.lobby()) client->leave();  // a host's room closes
    const bool watched = audience_ && audience_->size() > 0;
    if (audience_) audience_->dismiss();  // the rest of the match goes out while the opponent is told
    if (opponent_ >= 0) transport_.close(opponent_, closedNormally, briefly ? givenUpWaitMs : goodbyeWaitMs);
    opponent_ = -1;
    if (watched) transport_.linger(goodbyeWaitMs);
}

bool OnlineMatch::opponentFinished() const {
    return opponentLeft_ && session_->nextFrame() >= session_->remoteInputEnd();
}

bool OnlineMatch::step(Controls local, Effects& toPlay) {
    if (stage_ != Stage::Playing || opponentFinished()) return false;
    if (!session_->canAdvance()) {
        ++stalls_;
        return false;
    }
    session_->addLocalInput(local);
    session_->advance(toPlay);
    return true;
}

bool OnlineMatch::nextConfirmed(RollbackSession::ConfirmedFrame& out) {
    if (!session_ || !session_->nextConfirmed(out)) {
        // Everything the leaver sent is handed out: nothing more will come.
        if (stage_ == Stage::Playing && opponentFinished() && session_->confirmedEnd() >= session_->remoteInputEnd()) {
            end(Ending::OpponentLeft, "OPPONENT LEFT");
        }
        return false;
    }
    if (audience_) audience_->frameConfirmed(out.frame, out.keys, *out.before, *out.after);
    if (ChecksumLog::due(out.frame)) {
        checksums_.local(out.frame, checksum(*out.after));
        checkDesync();
    }
    return true;
}

// The other side says the games differ at a frame. Believed only for a
// frame both sides have decided and checksummed: one this side holds a
// checksum of that differs from theirs, and whose inputs from this side
// they hold.
void OnlineMatch::believeDesync(const protocol::Desync& claim) {
    const std::optional<uint64_t> ours = checksums_.localAt(claim.frame);
    const bool believable = ChecksumLog::due(claim.frame) && ours && *ours != claim.checksum &&
                            claim.frame < claim.acknowledged && claim.acknowledged <= session_->localInputEnd();
    if (!believable) {
        ++malformed_;
        return;
    }
    end(Ending::Desync, outOfStep(claim.frame));
}

void OnlineMatch::checkDesync() {
    const auto frame = checksums_.mismatch();
    if (!frame || stage_ != Stage::Playing) return;
    protocol::Desync report;
    report.frame = *frame;
    report.checksum = checksums_.localAt(*frame).value_or(0);
    report.acknowledged = session_->remoteInputEnd();
    transport_.send(opponent_, protocol::encode(report), true);
    end(Ending::Desync, outOfStep(*frame));
}

void OnlineMatch::sendInputs(int64_t nowMs) {
    if (stage_ == Stage::Ended) return;
    if (audience_) audience_->tick(nowMs);
    if (stage_ != Stage::Playing || opponentLeft_) return;
    const RollbackSession& s = *session_;
    protocol::Inputs m;
    m.acknowledged = s.remoteInputEnd();
    m.senderFrame = s.nextFrame();
    m.advantage = timeSync_.advantage();
    m.firstFrame = s.acknowledgedEnd();
    const uint32_t end =
        std::min(s.localInputEnd(), m.firstFrame + static_cast<uint32_t>(protocol::maxInputsPerMessage));
    for (uint32_t f = m.firstFrame; f < end; ++f) m.inputs.push_back(s.localInput(f));
    if (const auto latest = checksums_.latest()) {
        m.checksumFrame = latest->first;
        m.checksum = latest->second;
    }
    m.clockMs = clock32(nowMs);
    if (theirClockHeardMs_ >= 0) {
        m.echoMs = theirClockMs_;
        m.heldMs = static_cast<uint16_t>(std::min<int64_t>(nowMs - theirClockHeardMs_, protocol::nothingHeard - 1));
    }
    // Sent even with no inputs: it acknowledges theirs and keeps the clocks going.
    transport_.send(opponent_, protocol::encode(m), false);
}

void OnlineMatch::leave() {
    if (stage_ == Stage::Playing && opponent_ >= 0 && !opponentLeft_) {
        const RollbackSession& s = *session_;
        protocol::Bye bye;
        bye.firstFrame = s.acknowledgedEnd();
        const uint32_t end =
            std::min(s.localInputEnd(), bye.firstFrame + static_cast<uint32_t>(protocol::maxInputsPerMessage));
        for (uint32_t f = bye.firstFrame; f < end; ++f) bye.inputs.push_back(s.localInput(f));
        transport_.send(opponent_, protocol::encode(bye), true);
    }
    end(Ending::Left, "LEFT THE MATCH");
}

OnlineMatch::Figures OnlineMatch::figures() const {
    Figures f;
    f.roundTripMs = roundTrip_.current();
    f.medianRoundTripMs = roundTrip_.overall();
    if (runAgainHistory_.size() >= 2)
        f.framesRunAgainLastSecond = runAgainHistory_.back().second - runAgainHistory_.front().second;
    const int64_t stalled = watchdog_.stalledMs(nowMs_);
    if (stage_ == Stage::Playing && !opponentLeft_ && stalled >= settings_.interruptedAfterMs) {
        f.interruptedSecondsLeft =
            static_cast<int>(std::max<int64_t>(1, (settings_.lostAfterMs - stalled + 999) / 1000));
    }
    f.stalls = stalls_;
    f.bytesSent = transport_.bytesSent();
    f.bytesReceived = transport_.bytesReceived();
    f.malformed = malformed_ + (greeting_ ? greeting_->malformed() : 0) + (audience_ ? audience_->malformed() : 0);
    f.watchers = audience_ ? audience_->size() : 0;
    f.foreign = transport_.foreignDatagrams();
    return f;
}
