/*
 * Runs the bridges in passes: each call of serve clears the wake-up counter, opens what the lobby
 * queued, hands over the pages' mail, lets each bridge work its socket and drops those that are
 * over. Opening comes before delivery, so mail for a bridge begun in the same pass finds it. The
 * lobby took the relay slot beforehand; it is given back here, when a bridge fails to open or
 * ends.
 */
#include "lobby/bridge_set.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

BridgeSet::BridgeSet(uint32_t bindAddress, Lobby& lobby, RelayTable& relays, BridgeMail& mail, Lobby::Log log)
    : bindAddress_(bindAddress), lobby_(lobby), relays_(relays), mail_(mail), log_(std::move(log)) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Calls add up in the counter: three posts before a pass leave it at 3, and one read sets it
    // back to 0.
    mail_.wakeGameSide = [fd = wakeFd_] {
        const uint64_t one = 1;
        if (fd >= 0) (void)!write(fd, &one, sizeof one);
    };
}

BridgeSet::~BridgeSet() {
    // Unhooked before the close, since the lambda holds only a number, which the system may give
    // to another descriptor.
    mail_.wakeGameSide = nullptr;
    if (wakeFd_ >= 0) close(wakeFd_);
}

void BridgeSet::addTo(std::vector<pollfd>& fds) const {
    if (wakeFd_ >= 0) fds.push_back({wakeFd_, POLLIN, 0});
    for (const auto& [slot, e] : bridges_) fds.push_back({e.bridge->socket(), POLLIN, 0});
}

bool BridgeSet::serve(int64_t nowMs) {
    uint64_t count = 0;
    if (wakeFd_ >= 0) (void)!read(wakeFd_, &count, sizeof count);
    // Only mail added in this pass counts: with 2 waiting and none added, 2 > 2 is false.
    const size_t before = mail_.toPage.size();
    start();
    deliver(nowMs);
    for (auto& [slot, e] : bridges_) {
        std::vector<Bridge::ToPage> said;
        e.bridge->service(nowMs, said);
        for (Bridge::ToPage& t : said) mail_.toPage.push_back({e.page, slot, false, false, std::move(t)});
    }
    finish();
    return mail_.toPage.size() > before;
}

void BridgeSet::start() {
    for (const Lobby::BridgeStart& s : lobby_.takeBridgeStarts()) {
        auto bridge = std::make_unique<Bridge>(bindAddress_, relays_.port(s.slot), s.token, s.pageSide);
        std::string error;
        if (!bridge->open(error)) {
            log_(error);
            relays_.release(s.slot);
            // A watcher is a game coming to see the page's match, so its failure does not tell the
            // page that a bridge is gone.
            if (!s.watcher)
                mail_.toPage.push_back({s.page, s.slot, false, false, {Bridge::ToPage::Kind::Gone, true, {}, 0}});
            continue;
        }
        mail_.toPage.push_back({s.page, s.slot, true, s.watcher, {}});
        bridges_[s.slot] = Entry{std::move(bridge), s.page, s.code};
    }
}

void BridgeSet::deliver(int64_t nowMs) {
    for (BridgeMail::ToGame& m : std::exchange(mail_.toGame, {})) {
        auto it = bridges_.find(m.slot);
        // The bridge may have ended, or failed to open, before its page's mail was taken up; such
        // mail is dropped.
        if (it == bridges_.end()) continue;
        Bridge& b = *it->second.bridge;
        switch (m.kind) {
        case BridgeMail::ToGame::Kind::Message: b.send(m.reliable, m.bytes.data(), m.bytes.size(), nowMs); break;
        case BridgeMail::ToGame::Kind::Close: b.close(m.reason, nowMs); break;
        case BridgeMail::ToGame::Kind::Ping: {
            std::vector<Bridge::ToPage> said;
            b.ping(said);
            for (Bridge::ToPage& t : said)
                mail_.toPage.push_back({it->second.page, m.slot, false, false, std::move(t)});
            break;
        }
        }
    }
}

void BridgeSet::finish() {
    for (auto it = bridges_.begin(); it != bridges_.end();) {
        if (!it->second.bridge->over()) {
            ++it;
            continue;
        }
        log_("room " + it->second.code + ": the browser's bridge on port " + std::to_string(relays_.port(it->first)) +
             " closed: " + std::to_string(it->second.bridge->bytes()) + " bytes carried");
        // The slot number is the map's key, so it is released before the entry is erased.
        relays_.release(it->first);
        it = bridges_.erase(it);
    }
}
