// The games found on this network, as the JOIN ONLINE page lists them under
// the address being typed: Up and Down choose one, which puts its address
// in the field, so that Enter joins it as if it had been typed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "online/lan_games.h"
#include "screen/menu.h"

class LanChoice {
public:
    // Hears what arrived.
    void poll();
    // Up (-1) or Down (+1) from the field through the games; the address
    // chosen goes into `field`.
    void move(int step, std::string& field);
    std::vector<MenuLine> lines() const;
    bool empty() const { return finder_.games().empty(); }

private:
    int chosenIndex() const;  // -1: none, or gone

    lan::Finder finder_;
    std::optional<lobby::Endpoint> chosen_;  // none: the field is the typed text
    int64_t nowMs_ = 0;
};
