// The menu over the title screen, in runs with a window: Enter (or a pad's
// Start) opens it, and from it every way of playing and every setting is
// reached without a terminal. It is no part of the game: while it is open
// the game sees no keys (HeldBack), and what it starts reaches the game as a
// press of red's shoot key, so traces and records stay those of the keys.
//
// A page is a list of rows (a label, maybe a value that left and right
// change, what Enter does) or one of the pages of its own: the keys, the key
// test, and a text to type. Adding an entry to the first page is adding a row
// to mainRows().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cpu/level.h"
#include "menu/lan_choice.h"
#include "menu/menu_keys.h"
#include "menu/player_input.h"
#include "replay/replay_shelf.h"
#include "screen/menu.h"
#include "seat/computer_seat.h"
#include "settings/settings_store.h"

// What the menu asks of the frame loop.
struct MenuRequest {
    enum class Kind { None, PlayTwo, PlayComputer, Host, Join, Watch, Replay, Quit };
    Kind kind = Kind::None;
    int cpuSide = 1;
    int cpuLevel = cpu::defaultLevel;
    std::string address;     // Join, Watch: a room code or HOST[:PORT], as typed
    std::string replayPath;  // Replay: the file to play
};

class TitleMenu {
public:
    TitleMenu(SettingsStore& settings, const ComputerSeat& computer);
    ~TitleMenu();
    TitleMenu(const TitleMenu&) = delete;
    TitleMenu& operator=(const TitleMenu&) = delete;

    // One tick of the title screen.
    MenuRequest step(const PlayerInput& input);
    bool isOpen() const { return !pages_.empty(); }
    // The page as it is now.
    MenuView view() const;
    // The band under the title while the menu is closed: which key does what.
    std::vector<std::string> titleHints() const;

    // Where a paste comes from; tests put their own here.
    std::function<std::string()> clipboard;
    // The folder the REPLAYS page lists; tests put their own here.
    std::string replayFolder;

private:
    enum class Page { Main, Computer, Join, Watch, Replays, Settings, Keys, KeyTest, Lobby };
    static constexpr int pageCount = 9;
    struct Row {
        std::string label;
        std::string value;                            // none when empty
        std::string detail;                           // about the row, under the list
        std::function<void(TitleMenu&)> choose;       // Enter; none: steps the value
        std::function<void(TitleMenu&, int)> change;  // left (-1) and right (+1); none: no value
    };

    std::vector<Row> rows(Page page) const;
    std::vector<Row> mainRows() const;
    std::vector<Row> computerRows() const;
    std::vector<Row> replaysRows() const;
    std::vector<Row> settingsRows() const;
    void changeVolume(int& volume, int step);

    void listStep(const MenuMoves& moves);
    void keysStep(const MenuMoves& moves);
    void captureStep(const PlayerInput& input);
    void bindCaptured(int key);
    void keyTestStep(const PlayerInput& input);
    void fieldStep(const PlayerInput& input, const MenuMoves& moves);
    void confirmField();
    void listenForLanGames(const PlayerInput& input);
    void confirmMatch(MenuRequest::Kind kind, std::string& last);

    void push(Page page);
    void pop();
    void close();
    void ask(MenuRequest::Kind kind);
    void say(const std::string& message);
    bool justPressed(const PlayerInput& input, int key) const;
    bool padJustPressed(const PlayerInput& input, uint32_t button) const;

    MenuView listView(Page page) const;
    MenuView keysView(bool test) const;
    MenuView fieldView(Page page) const;
    bool fullScreenNow() const;

    SettingsStore& settings_;
    const ComputerSeat& computer_;
    MenuKeys keys_;
    std::vector<Page> pages_;
    std::array<int, pageCount> chosen_{};  // the chosen row of each page
    int keysColumn_ = 0;                   // red or blue on the key page
    bool capturing_ = false;               // waiting for the new key
    bool quiet_ = false;                   // nothing until every key is let go
    int cpuSide_ = 1;
    int cpuLevel_ = cpu::defaultLevel;
    std::string field_;  // the text being typed
    std::string lastJoin_;
    std::string lastWatch_;
    std::vector<replay::ShelfEntry> shelf_;  // the REPLAYS page's, read as it opens
    Repeater backspace_;
    std::string message_;
    uint32_t messageTicks_ = 0;
    uint32_t tick_ = 0;
    bool unsaved_ = false;            // a value changed and is not written yet
    bool previewing_ = false;         // music plays to be heard at its volume
    PlayerInput last_;                // the previous tick's
    std::unique_ptr<LanChoice> lan_;  // while JOIN ONLINE is open
    MenuRequest request_;
};
