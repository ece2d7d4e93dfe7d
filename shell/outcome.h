// How a way of playing ended. No mode starts another: each hands back its
// outcome, and runGame alone decides what follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "menu/title_menu.h"
#include "shell/exit_codes.h"

struct Outcome {
    enum class Next {
        // The player left (Escape, QUIT, the window closed, --frames), or a
        // headless run is over. What the menu started goes back to the title.
        Leave,
        // In a window, the game on this keyboard follows, `notice` under its
        // title: why the match ended or did not start.
        Title,
        // The title menu asked for `request`.
        Menu,
    };
    int code = exitcode::ok;
    Next next = Next::Leave;
    std::string notice;
    // Title: the seed of the game that follows, else the clock's.
    std::optional<uint32_t> seed;
    // False when the mode never began (it could not connect): a game after
    // it is still the run's first.
    bool played = true;
    MenuRequest request;

    static Outcome leave(int code = exitcode::ok, std::string notice = "") {
        return {code, Next::Leave, std::move(notice), std::nullopt, true, {}};
    }
    static Outcome title(std::string notice, std::optional<uint32_t> seed = std::nullopt, bool played = true) {
        return {exitcode::ok, Next::Title, std::move(notice), seed, played, {}};
    }
    static Outcome menu(const MenuRequest& request) {
        return {exitcode::ok, Next::Menu, "", std::nullopt, true, request};
    }
};
