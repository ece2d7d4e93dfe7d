/*
 * Keeps chosen_ as an index into the finder's current games, with -1 for none; poll refreshes both
 * that list and the time lines() measures from.
 */
#include "shell/lan_choice.h"

#include <algorithm>
#include <chrono>

void LanChoice::poll() {
    using namespace std::chrono;
    nowMs_ = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    finder_.poll(nowMs_);
    // When the list shrinks the index follows: 2 with two games left becomes 1, and with none left
    // -1.
    chosen_ = std::min(chosen_, static_cast<int>(finder_.games().size()) - 1);
}

void LanChoice::move(int step, std::string& field) {
    const int count = static_cast<int>(finder_.games().size());
    const int next = std::clamp(chosen_ + step, -1, count - 1);
    // Stepping above the first game drops the choice but leaves field as it was.
    if (next == chosen_ || next < 0) {
        chosen_ = next;
        return;
    }
    chosen_ = next;
    field = lobby::toString(finder_.games()[static_cast<size_t>(chosen_)].at);
}

std::vector<MenuLine> LanChoice::lines() const {
    std::vector<MenuLine> shown;
    for (size_t i = 0; i < finder_.games().size(); ++i) {
        const lan::Game& g = finder_.games()[i];
        const int64_t waited = g.waitedSeconds + (nowMs_ - g.heardMs) / 1000;
        MenuLine line;
        line.label = (g.name.empty() ? "A GAME" : g.name) + ", WAITING " + std::to_string(waited) + " S";
        line.cells.push_back(MenuCell{lobby::toString(g.at)});
        line.selected = static_cast<int>(i) == chosen_;
        shown.push_back(line);
    }
    return shown;
}
