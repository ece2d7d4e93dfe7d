#include "online/online_match.h"

#include <algorithm>

#include "game/checksum.h"

namespace {

// Why a connection was closed, carried by the disconnection itself.
constexpr uint32_t closedNormally = 0;

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace

OnlineMatch::OnlineMatch(OnlineSettings settings) : settings_(std::move(settings)) {}

bool OnlineMatch::start(int64_t nowMs, std::string& error) {
    startedMs_ = lastHeardMs_ = nowMs_ = nowMs;
    if (settings_.hosting) {
        if (!transport_.listen(settings_.port, error)) return false;
        stage_ = Stage::Waiting;
        message_ = "WAITING FOR AN OPPONENT ON PORT " + std::to_string(transport_.port());
        return true;
    }
    address_ = settings_.hostName + ":" + std::to_string(settings_.port);
    if (!transport_.connect(settings_.hostName, settings_.port, error)) return false;
    stage_ = Stage::Connecting;
    message_ = "CONNECTING TO " + upper(address_);
    return true;
}

std::string OnlineMatch::versionText(uint16_t protocol, const std::string& game) const {
    std::string text = game.empty() ? std::string("ANOTHER VERSION") : "VERSION " + game;
    return text + " (PROTOCOL " + std::to_string(protocol) + ")";
}

void OnlineMatch::end(Ending ending, std::string message) {
    if (stage_ == Stage::Ended) return;
    stage_ = Stage::Ended;
    ending_ = ending;
    message_ = std::move(message);
    if (opponent_ >= 0) transport_.disconnect(opponent_, closedNormally);
}

void OnlineMatch::refuse(int peer, protocol::RefuseReason reason) {
    protocol::Refuse refusal;
    refusal.protocol = settings_.protocolVersion;
    refusal.reason = reason;
    refusal.gameVersion = settings_.gameVersion;
    transport_.send(peer, protocol::encode(refusal), true);
    transport_.disconnect(peer, static_cast<uint32_t>(reason));
}

void OnlineMatch::receive(int64_t nowMs, Effects& toPlay) {
    nowMs_ = nowMs;
    std::vector<Transport::Event> events;
    transport_.poll(events);
    for (const Transport::Event& e : events) {
        switch (e.kind) {
        case Transport::Event::Kind::Connected: handleConnected(e.peer, nowMs); break;
        case Transport::Event::Kind::Message: handleMessage(e.peer, e.bytes, nowMs); break;
        case Transport::Event::Kind::Disconnected: handleDisconnected(e.peer, e.reason); break;
        }
    }
    if (session_) session_->settle(toPlay);
    checkDesync();

    const int64_t silent = nowMs - lastHeardMs_;
    if (stage_ == Stage::Connecting && nowMs - startedMs_ >= settings_.answerTimeoutMs) {
        end(Ending::NoAnswer, "NO GAME ANSWERED AT " + upper(address_));
    } else if (stage_ == Stage::Playing && !opponentLeft_ && silent >= settings_.lostAfterMs) {
        end(Ending::Lost, "CONNECTION LOST");
    }
    if (stage_ == Stage::Waiting && visitor_ >= 0 && nowMs - visitorSince_ >= settings_.handshakeTimeoutMs) {
        transport_.disconnect(visitor_, closedNormally);
        visitor_ = -1;
    }
    if (stage_ == Stage::Playing) {
        roundTripSum_ += transport_.roundTripMs(opponent_);
        ++roundTripSamples_;
    }
    if (session_) {
        runAgainHistory_.emplace_back(nowMs, session_->counters().framesRunAgain);
        while (runAgainHistory_.size() > 1 && nowMs - runAgainHistory_.front().first > 1000) {
            runAgainHistory_.pop_front();
        }
    }
}

void OnlineMatch::handleConnected(int peer, int64_t nowMs) {
    if (settings_.hosting) {
        if (stage_ != Stage::Waiting || visitor_ >= 0) {
            refuse(peer, protocol::RefuseReason::Busy);
            return;
        }
        visitor_ = peer;
        visitorSince_ = nowMs;
        return;
    }
    if (stage_ != Stage::Connecting) return;
    protocol::Hello hello;
    hello.protocol = settings_.protocolVersion;
    hello.gameVersion = settings_.gameVersion;
    transport_.send(peer, protocol::encode(hello), true);
}

void OnlineMatch::startPlaying(int peer, uint32_t seed, int32_t musicTracks, int64_t nowMs) {
    opponent_ = peer;
    transport_.keepOnly(peer);
    session_ = std::make_unique<RollbackSession>(localSide(), settings_.delay, newGame(seed, musicTracks),
                                                 settings_.advance);
    stage_ = Stage::Playing;
    message_ = "CONNECTED";
    lastHeardMs_ = nowMs;
}

void OnlineMatch::handleMessage(int peer, const std::vector<uint8_t>& bytes, int64_t nowMs) {
    const protocol::Decoded d = protocol::decode(bytes.data(), bytes.size());
    using Kind = protocol::Decoded::Kind;
    if (d.kind == Kind::Malformed) {
        ++malformed_;
        return;
    }
    if (settings_.hosting && stage_ == Stage::Waiting && peer == visitor_) {
        visitor_ = -1;
        if (d.kind == Kind::OtherVersion || (d.kind == Kind::Hello && d.hello.protocol != settings_.protocolVersion)) {
            const uint16_t theirs = d.kind == Kind::Hello ? d.hello.protocol : d.otherVersion;
            refuse(peer, protocol::RefuseReason::Version);
            message_ = "WAITING ON PORT " + std::to_string(transport_.port()) + ": " +
                       versionText(theirs, "") + " TRIED TO JOIN " + versionText(settings_.protocolVersion, settings_.gameVersion);
            return;
        }
        if (d.kind != Kind::Hello) {
            ++malformed_;
            transport_.disconnect(peer, closedNormally);
            return;
        }
        protocol::Welcome welcome;
        welcome.protocol = settings_.protocolVersion;
        welcome.seed = settings_.seed;
        welcome.musicTracks = static_cast<uint8_t>(std::clamp(settings_.musicTracks, 0, 50));
        transport_.send(peer, protocol::encode(welcome), true);
        startPlaying(peer, welcome.seed, welcome.musicTracks, nowMs);
        return;
    }
    if (!settings_.hosting && stage_ == Stage::Connecting) {
        if (d.kind == Kind::OtherVersion) {
            end(Ending::Refused, "THE HOST RUNS " + versionText(d.otherVersion, "") + ", THIS GAME " +
                                     versionText(settings_.protocolVersion, settings_.gameVersion));
        } else if (d.kind == Kind::Refuse && d.refuse.reason == protocol::RefuseReason::Busy) {
            end(Ending::Refused, "THAT GAME ALREADY HAS AN OPPONENT");
        } else if (d.kind == Kind::Refuse) {
            end(Ending::Refused, "THE HOST RUNS " + versionText(d.refuse.protocol, d.refuse.gameVersion) +
                                     ", THIS GAME " + versionText(settings_.protocolVersion, settings_.gameVersion));
        } else if (d.kind == Kind::Welcome) {
            startPlaying(peer, d.welcome.seed, d.welcome.musicTracks, nowMs);
        } else if (d.kind != Kind::Inputs) {  // the host's first inputs may overtake its welcome
            ++malformed_;
        }
        return;
    }
    if (stage_ != Stage::Playing || peer != opponent_) return;
    lastHeardMs_ = nowMs;
    switch (d.kind) {
    case Kind::Inputs: handleInputs(d.inputs); break;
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
    case Kind::Desync:
        end(Ending::Desync, "THE GAMES WENT OUT OF STEP AT FRAME " + std::to_string(d.desync.frame));
        break;
    default: ++malformed_; break;
    }
}

void OnlineMatch::handleInputs(const protocol::Inputs& m) {
    RollbackSession& s = *session_;
    // The other side cannot be more frames ahead than the prediction
    // window allows past the inputs it has from this side.
    if (static_cast<uint64_t>(m.senderFrame) > static_cast<uint64_t>(s.localInputEnd()) + RollbackSession::predictionWindow ||
        !s.remoteAcknowledged(m.acknowledged)) {
        ++malformed_;
        return;
    }
    for (size_t i = 0; i < m.inputs.size(); ++i) {
        const auto taken = s.addRemoteInput(m.firstFrame + static_cast<uint32_t>(i), m.inputs[i]);
        if (taken == RollbackSession::Received::OutOfRange) ++malformed_;
        if (taken == RollbackSession::Received::OutOfRange || taken == RollbackSession::Received::Gap) break;
    }
    timeSync_.heard(s.nextFrame(), m.senderFrame, m.advantage, transport_.roundTripMs(opponent_));
    if (m.checksumFrame) checksums_.remote(*m.checksumFrame, m.checksum);
}

void OnlineMatch::handleDisconnected(int peer, uint32_t reason) {
    if (peer == visitor_) visitor_ = -1;
    if (stage_ == Stage::Connecting) {
        if (reason == static_cast<uint32_t>(protocol::RefuseReason::Busy)) {
            end(Ending::Refused, "THAT GAME ALREADY HAS AN OPPONENT");
        } else {
            end(Ending::NoAnswer, "NO GAME ANSWERED AT " + upper(address_));
        }
        return;
    }
    if (stage_ != Stage::Playing || peer != opponent_) return;
    opponent_ = -1;
    if (!opponentLeft_) end(Ending::Lost, "CONNECTION LOST");
}

bool OnlineMatch::opponentFinished() const {
    return opponentLeft_ && session_->nextFrame() >= session_->remoteInputEnd();
}

bool OnlineMatch::step(Controls local, Effects& toPlay) {
    if (stage_ != Stage::Playing || !session_->canAdvance() || opponentFinished()) return false;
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
    if (ChecksumLog::due(out.frame)) {
        checksums_.local(out.frame, checksum(*out.after));
        checkDesync();
    }
    return true;
}

void OnlineMatch::checkDesync() {
    const auto frame = checksums_.mismatch();
    if (!frame || stage_ != Stage::Playing) return;
    protocol::Desync desync;
    desync.frame = *frame;
    transport_.send(opponent_, protocol::encode(desync), true);
    end(Ending::Desync, "THE GAMES WENT OUT OF STEP AT FRAME " + std::to_string(*frame));
}

void OnlineMatch::sendInputs() {
    if (stage_ != Stage::Playing || opponentLeft_) return;
    const RollbackSession& s = *session_;
    protocol::Inputs m;
    m.acknowledged = s.remoteInputEnd();
    m.senderFrame = s.nextFrame();
    m.advantage = timeSync_.advantage();
    m.firstFrame = s.acknowledgedEnd();
    const uint32_t end = std::min(s.localInputEnd(), m.firstFrame + static_cast<uint32_t>(protocol::maxInputsPerMessage));
    for (uint32_t f = m.firstFrame; f < end; ++f) m.inputs.push_back(s.localInput(f));
    if (const auto latest = checksums_.latest()) {
        m.checksumFrame = latest->first;
        m.checksum = latest->second;
    }
    // Sent even with no inputs: it acknowledges theirs and says this side is there.
    transport_.send(opponent_, protocol::encode(m), false);
}

void OnlineMatch::leave() {
    if (stage_ == Stage::Playing && opponent_ >= 0 && !opponentLeft_) {
        const RollbackSession& s = *session_;
        protocol::Bye bye;
        bye.firstFrame = s.acknowledgedEnd();
        const uint32_t end = std::min(s.localInputEnd(), bye.firstFrame + static_cast<uint32_t>(protocol::maxInputsPerMessage));
        for (uint32_t f = bye.firstFrame; f < end; ++f) bye.inputs.push_back(s.localInput(f));
        transport_.send(opponent_, protocol::encode(bye), true);
    }
    end(Ending::Left, "LEFT THE MATCH");
    transport_.drain(1000);
}

OnlineMatch::Figures OnlineMatch::figures() const {
    Figures f;
    f.roundTripMs = opponent_ >= 0 ? transport_.roundTripMs(opponent_) : 0;
    if (roundTripSamples_ > 0) f.meanRoundTripMs = static_cast<uint32_t>(roundTripSum_ / roundTripSamples_);
    if (runAgainHistory_.size() >= 2) f.framesRunAgainLastSecond = runAgainHistory_.back().second - runAgainHistory_.front().second;
    const int64_t silent = nowMs_ - lastHeardMs_;
    if (stage_ == Stage::Playing && !opponentLeft_ && silent >= settings_.interruptedAfterMs) {
        f.interruptedSecondsLeft = static_cast<int>((settings_.lostAfterMs - silent + 999) / 1000);
    }
    f.bytesSent = transport_.bytesSent();
    f.bytesReceived = transport_.bytesReceived();
    f.malformed = malformed_;
    f.foreign = transport_.foreignDatagrams();
    return f;
}
