/*
 * Lists the games heard on the local network and keeps track of the chosen one. The choice is
 * stored as an address, not a row number, so it stays on the same game when the list changes;
 * poll() should run before lines(), which counts waiting time up to the last poll.
 */
#include "menu/lan_choice.h"

#include <algorithm>
#include <chrono>

void LanChoice::poll() {
    using namespace std::chrono;
    nowMs_ = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    finder_.poll(nowMs_);
}

int LanChoice::chosenIndex() const {
    if (!chosen_) return -1;
    const std::vector<lan::Game>& games = finder_.games();
    const auto at = std::find_if(games.begin(), games.end(), [&](const lan::Game& g) { return g.at == *chosen_; });
    return at == games.end() ? -1 : static_cast<int>(at - games.begin());
}

void LanChoice::move(int step, std::string& field) {
    const int count = static_cast<int>(finder_.games().size());
    // Index -1 is the text field. Up from it stays there, Down on the last game stays on that
    // game, and a chosen game that has gone counts as -1.
    const int next = std::clamp(chosenIndex() + step, -1, count - 1);
    if (next < 0) {
        chosen_.reset();
        return;
    }
    chosen_ = finder_.games()[static_cast<size_t>(next)].at;
    field = lobby::toString(*chosen_);
}

std::vector<MenuLine> LanChoice::lines() const {
    std::vector<MenuLine> shown;
    const int chosen = chosenIndex();
    for (size_t i = 0; i < finder_.games().size(); ++i) {
        const lan::Game& g = finder_.games()[i];
        // A game that reported 12 seconds and was heard 3500 ms ago shows 12 + 3 = 15.
        const int64_t waited = g.waitedSeconds + (nowMs_ - g.heardMs) / 1000;
        MenuLine line;
        // The address first, so that a long name is what gets shortened.
        line.label = lobby::toString(g.at) + "  " + g.name + "  " + std::to_string(waited) + " S";
        line.selected = static_cast<int>(i) == chosen;
        shown.push_back(line);
    }
    return shown;
}
