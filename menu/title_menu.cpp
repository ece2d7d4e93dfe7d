/*
 * Runs the title menu as a stack of pages. Each tick step() reads the input, hands it to the
 * handler of the top page and returns at most one request; view() describes the same page for
 * drawing. List pages are built afresh from rows whose callbacks change a setting, push a page or
 * ask for a request, while the key and text pages have handlers of their own. Asking fills
 * request_ and closes every page, and step() hands it out at the end of that tick. Values changed
 * with Left and Right are saved once both are let go.
 */
#include "menu/title_menu.h"

#include <algorithm>
#include <utility>

#include "base/host_port.h"
#include "cpu/level.h"
#include "media/assets.h"
#include "online/lobby_protocol.h"
#include "online/match_address.h"
#include "online/protocol.h"
#include "online/words.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t messageTicks = 300;  // five seconds
constexpr int volumeStep = 5;
constexpr size_t longestField = 64;
constexpr int controlLines = controlCount;
constexpr int defaultKeysLine = controlCount;  // under the four controls
constexpr int shownRows = 8;                   // of a long list, as many as fit the stage
// By page, in the order of TitleMenu::Page; the key and text pages name themselves.
constexpr const char* pageTitles[] = {"HOLLOWDRAWN", "PLAY THE COMPUTER", "", "", "REPLAYS", "SETTINGS", "", "", ""};

const std::vector<std::string> listHints = {"ARROWS MOVE  ENTER CHOOSES  ESCAPE BACK",
                                            "PAD: D-PAD, A CHOOSES, B GOES BACK"};

using online_words::upper;

std::string shownKey(int key) {
    const std::string name = platform::keyName(key);
    return name.empty() ? "?" : upper(name);
}

std::string controlWords(int side, Control control) {
    return std::string(sideTitle(sideAt(side))) + " " + upper(controlName(control));
}

std::string sideWord(int side) { return sideTitle(sideAt(side)); }

std::string levelWords(int level) { return std::to_string(level) + " " + cpu::levelTraits(level).name; }

int wrapped(int value, int step, int least, int most) {
    const int span = most - least + 1;
    // The remainder of a negative number is negative in C++, hence the second span. In the range 1
    // to 3, stepping up from 3 gives (2 + 1) % 3 = 0, so 1; stepping down from 1 gives -1, then 2,
    // so 3.
    return least + ((value - least + step) % span + span) % span;
}

// What a typed address or code may hold: letters, digits, and . : - _
bool fieldCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == ':' ||
           c == '-' || c == '_';
}

void appendTyped(std::string& field, const std::string& text) {
    for (char c : text) {
        // Characters that do not belong are dropped one by one and the rest still go in; once the
        // field holds 64, what follows is lost.
        if (fieldCharacter(c) && field.size() < longestField) field += c;
    }
}

// The first line of what was copied, blanks around it gone.
std::string pasted(const std::string& clip) {
    // With no line break find_first_of gives npos and the whole text is taken. Blanks go because
    // appendTyped refuses them, wherever they stand in the line.
    std::string line = clip.substr(0, clip.find_first_of("\r\n"));
    std::string kept;
    appendTyped(kept, line);
    return kept;
}

bool anythingHeld(const PlayerInput& in) {
    const auto down = [](const KeySnapshot& keys) {
        return std::any_of(keys.begin(), keys.end(), [](uint8_t k) { return k != 0; });
    };
    return down(in.keyboard) || down(in.padKeys) || in.padButtons != 0;
}

}  // namespace

TitleMenu::TitleMenu(SettingsStore& settings, const ComputerSeat& computer)
    : clipboard(platform::clipboardText), settings_(settings), computer_(computer) {}

TitleMenu::~TitleMenu() {
    // A value whose key was still held at the last step() has not been written yet, and a music
    // preview would go on looping.
    if (unsaved_) settings_.save();
    if (previewing_) previewMusic(false);
}

// ---- the rows of the list pages ----

std::vector<TitleMenu::Row> TitleMenu::rows(Page page) const {
    switch (page) {
    case Page::Main: return mainRows();
    case Page::Computer: return computerRows();
    case Page::Replays: return replaysRows();
    case Page::Settings: return settingsRows();
    default: return {};
    }
}

std::vector<TitleMenu::Row> TitleMenu::mainRows() const {
    std::vector<Row> rows = {
        {"PLAY", "", "TWO PLAYERS ON THIS KEYBOARD", [](TitleMenu& m) { m.ask(MenuRequest::Kind::PlayTwo); }, {}},
        {"PLAY THE COMPUTER",
         "",
         "CHOOSE ITS SIDE AND LEVEL",
         [](TitleMenu& m) {
             // The page opens on the seat's present side and level; when the seat has no side, on
             // side 1, which is blue.
             m.cpuSide_ = m.computer_.side().value_or(1);
             m.cpuLevel_ = m.computer_.chosenLevel();
             m.push(Page::Computer);
         },
         {}},
        {"HOST ONLINE",
         "",
         "WAIT FOR A FRIEND ON PORT " + std::to_string(protocol::defaultPort),
         [](TitleMenu& m) { m.ask(MenuRequest::Kind::Host); },
         {}},
        {"JOIN ONLINE",
         "",
         "TYPE A ROOM CODE OR AN ADDRESS",
         [](TitleMenu& m) {
             // The three text pages share field_, so each row fills it before its page opens;
             // otherwise the text left by another page would show.
             m.field_ = m.lastJoin_;
             m.push(Page::Join);
         },
         {}},
        {"WATCH",
         "",
         "WATCH A FRIEND'S ONLINE MATCH",
         [](TitleMenu& m) {
             m.field_ = m.lastWatch_;
             m.push(Page::Watch);
         },
         {}},
        {"REPLAYS",
         "",
         "EVERY MATCH PLAYED HERE, NEWEST FIRST",
         [](TitleMenu& m) {
             // The folder is listed once, as the page opens. replaysRows() runs every tick and for
             // every view, and reads only this list.
             m.shelf_ = replay::list(m.replayFolder);
             m.push(Page::Replays);
         },
         {}},
        {"SETTINGS", "", "KEYS, SOUND, SCREEN AND ONLINE", [](TitleMenu& m) { m.push(Page::Settings); }, {}},
        {"QUIT", "", "", [](TitleMenu& m) { m.ask(MenuRequest::Kind::Quit); }, {}},
    };
    // This takes off the last row, so QUIT has to stay last.
    if (!platform::offersQuit()) rows.pop_back();
    if (!platform::offersOnline()) {
        // The online rows stay in the list and explain themselves when chosen. They are found by
        // label, so a label changed above must change here too.
        for (Row& row : rows) {
            if (row.label != "HOST ONLINE" && row.label != "JOIN ONLINE" && row.label != "WATCH") continue;
            row.detail = "ONLY ON A PAGE A LOBBY SERVED";
            row.choose = [](TitleMenu& m) { m.say("THIS PAGE WAS NOT SERVED BY A LOBBY: NO ONLINE PLAY HERE"); };
        }
    }
    return rows;
}

std::vector<TitleMenu::Row> TitleMenu::computerRows() const {
    return {
        {"SIDE",
         sideWord(cpuSide_),
         "THE COMPUTER PLAYS " + sideWord(cpuSide_) + ", YOU " + sideWord(1 - cpuSide_),
         {},
         [](TitleMenu& m, int) { m.cpuSide_ = 1 - m.cpuSide_; }},
        {"LEVEL",
         levelWords(cpuLevel_),
         "1 EASY, 2 NORMAL, 3 HARD",
         {},
         [](TitleMenu& m, int step) {
             m.cpuLevel_ = wrapped(m.cpuLevel_, step, cpu::minLevel, cpu::maxLevel);
             // The level is kept in the settings as well as in the menu; the side is kept in the
             // menu alone. ask() copies both into the request.
             m.settings_.values().cpuLevel = m.cpuLevel_;
             m.unsaved_ = true;
         }},
        {"START", "", "", [](TitleMenu& m) { m.ask(MenuRequest::Kind::PlayComputer); }, {}},
    };
}

std::vector<TitleMenu::Row> TitleMenu::replaysRows() const {
    // An empty shelf still gives one row, because listStep() and listView() index the chosen row
    // and need at least one.
    if (shelf_.empty()) {
        return {{"NO REPLAYS YET", "", "A MATCH IS KEPT HERE WHEN IT ENDS", [](TitleMenu& m) { m.pop(); }, {}}};
    }
    std::vector<Row> list;
    for (const replay::ShelfEntry& e : shelf_) {
        // The date and result of each in the list (in the small font), the
        // mode of the chosen one under it; for a damaged file, what is wrong.
        Row row{e.when + "  " + (e.playable ? e.result : e.mode), "", e.playable ? e.mode : e.result, {}, {}};
        if (e.playable) {
            row.choose = [path = e.path](TitleMenu& m) {
                m.ask(MenuRequest::Kind::Replay);
                // ask() starts a new request, so the path has to be set after it.
                m.request_.replayPath = path;
            };
        } else {
            row.choose = [](TitleMenu& m) { m.say("THAT FILE DOES NOT READ"); };
        }
        list.push_back(std::move(row));
    }
    return list;
}

std::vector<TitleMenu::Row> TitleMenu::settingsRows() const {
    const Settings& s = settings_.values();
    // onlineDelay holds autoDelay as an ordinary number, and only the text shown sets it apart.
    const std::string delay = s.onlineDelay == autoDelay ? "AUTO" : std::to_string(s.onlineDelay);
    return {
        {"KEYS", "", "EACH SIDE'S FOUR KEYS", [](TitleMenu& m) { m.push(Page::Keys); }, {}},
        {"KEY TEST", "", "WHICH KEYS THE KEYBOARD SEES TOGETHER", [](TitleMenu& m) { m.push(Page::KeyTest); }, {}},
        {"MUSIC",
         std::to_string(s.musicVolume),
         "MUSIC VOLUME",
         {},
         [](TitleMenu& m, int step) {
             m.changeVolume(m.settings_.values().musicVolume, step);
             platform::setMusicVolume(m.settings_.values().musicVolume);
             // The preview starts at the first change and is left running through later ones, so
             // the track does not begin again at each step. pop() stops it when the page is left.
             if (!m.previewing_) previewMusic(true);
             m.previewing_ = true;
         }},
        {"EFFECTS",
         std::to_string(s.effectsVolume),
         "SHOTS, STEPS AND VOICES",
         {},
         [](TitleMenu& m, int step) {
             m.changeVolume(m.settings_.values().effectsVolume, step);
             // The volume is set before the shot is played, so the shot is heard at the new one.
             platform::setEffectsVolume(m.settings_.values().effectsVolume);
             previewEffect();
         }},
        {"SCREEN",
         fullScreenNow() ? "FULL" : "WINDOW",
         "FULL SCREEN OR A WINDOW (ALT+ENTER)",
         {},
         [](TitleMenu& m, int) {
             // The switch starts from what the screen is now, not from the stored value, so it
             // also turns the right way after a change made with Alt+Enter.
             const bool full = !m.fullScreenNow();
             platform::setFullScreen(full);
             m.settings_.values().fullScreen = full;
             m.unsaved_ = true;
         }},
        {"DELAY",
         delay,
         "ONLINE INPUT DELAY, IN FRAMES",
         {},
         [](TitleMenu& m, int step) {
             int& d = m.settings_.values().onlineDelay;
             // autoDelay is the low end of the range, so Left from AUTO goes to the largest delay
             // and Right from the largest comes back to AUTO.
             d = wrapped(d, step, autoDelay, largestMenuDelay);
             m.unsaved_ = true;
         }},
        {"LOBBY",
         s.lobby.empty() ? "BUILT-IN" : s.lobby,
         "THE SERVER THAT HANDS OUT ROOM CODES",
         [](TitleMenu& m) {
             m.field_ = m.settings_.values().lobby;
             m.push(Page::Lobby);
         },
         {}},
    };
}

void TitleMenu::changeVolume(int& volume, int step) {
    // A step moves by 5 and stops at the ends without wrapping: 3 with a step of -1 gives -2, held
    // at 0. The caller still has to pass the new volume to the platform.
    volume = std::clamp(volume + step * volumeStep, 0, fullVolumePercent);
    unsaved_ = true;
}

bool TitleMenu::fullScreenNow() const {
    // A headless run has no window to ask, so the stored setting answers for it.
    return platform::isHeadless() ? settings_.values().fullScreen : platform::isFullScreen();
}

// ---- moving through the pages ----

void TitleMenu::push(Page page) {
    pages_.push_back(page);
    message_.clear();
    capturing_ = false;
    // These pages open on their first row. The others keep the row they were left on, so coming
    // back from a page finds the row that led to it; step() puts Main on its first row when the
    // menu opens.
    if (page == Page::Keys || page == Page::Computer || page == Page::Replays) chosen_[static_cast<int>(page)] = 0;
}

void TitleMenu::pop() {
    // pages_ must not be empty here. The preview belongs to the Settings page, and ends when that
    // page is popped, not when another is pushed over it.
    if (pages_.back() == Page::Settings && previewing_) {
        previewMusic(false);
        previewing_ = false;
    }
    pages_.pop_back();
    // Both push() and pop() clear the message, so one that is to be seen after a change of page
    // must be said after it.
    message_.clear();
    capturing_ = false;
}

// Pages are popped one at a time so that pop() can end a music preview on the way.
void TitleMenu::close() {
    while (isOpen()) pop();
}

void TitleMenu::ask(MenuRequest::Kind kind) {
    // Starting from an empty request keeps an address or replay path of an earlier one from going
    // along with this one.
    request_ = MenuRequest{};
    request_.kind = kind;
    request_.cpuSide = cpuSide_;
    request_.cpuLevel = cpuLevel_;
    close();
}

void TitleMenu::say(const std::string& message) {
    message_ = message;
    // The count starts over with each message, so a second one gets its full 300 ticks.
    messageTicks_ = messageTicks;
}

bool TitleMenu::justPressed(const PlayerInput& in, int key) const {
    // True only on the tick the key goes down, with no repeats. It compares with last_, the input
    // of the tick before.
    return in.keyboard[key] != 0 && last_.keyboard[key] == 0;
}

bool TitleMenu::padJustPressed(const PlayerInput& in, uint32_t button) const {
    return (in.padButtons & button) != 0 && (last_.padButtons & button) == 0;
}

MenuRequest TitleMenu::step(const PlayerInput& in) {
    // Keys already down when the title comes back (the Enter that chose an
    // online match that then failed) are not pressed anew.
    if (tick_++ == 0) last_ = in;
    if (messageTicks_ > 0 && --messageTicks_ == 0) message_.clear();
    // Read on every tick, even with no page open, so that a key already down when a page opens is
    // known to be held. Without this the Enter that opens the menu would choose PLAY on the next
    // tick.
    const MenuMoves moves = keys_.read(in, settings_.keys());
    if (!isOpen()) {
        if (justPressed(in, scan::Enter) || justPressed(in, scan::KeypadEnter) ||
            padJustPressed(in, platform::padStart)) {
            push(Page::Main);
            chosen_[static_cast<int>(Page::Main)] = 0;
        }
    } else if (quiet_) {
        // Nothing is handled until every key and pad button is up. The tick on which the last one
        // is let go is still skipped.
        quiet_ = anythingHeld(in);
    } else {
        switch (pages_.back()) {
        case Page::Keys:
            if (capturing_) {
                captureStep(in);
            } else {
                keysStep(moves);
            }
            break;
        case Page::KeyTest: keyTestStep(in); break;
        case Page::Join:
        case Page::Watch:
        case Page::Lobby: fieldStep(in, moves); break;
        default: listStep(moves); break;
        }
    }
    // Runs after the page handlers, so a JOIN ONLINE page opened this tick starts listening at
    // once and one just left stops.
    listenForLanGames(in);
    // A value is written once the key that changes it is let go.
    if (unsaved_ && !moves.isHeld(MenuMove::Left) && !moves.isHeld(MenuMove::Right)) {
        settings_.save();
        unsaved_ = false;
    }
    // Has to come after all the handlers: set earlier, it would equal the present input and
    // justPressed() would find nothing.
    last_ = in;
    return std::exchange(request_, MenuRequest{});
}

void TitleMenu::listStep(const MenuMoves& moves) {
    const Page page = pages_.back();
    // The list is this tick's own copy, so a row's callback may push, pop or close pages without
    // pulling the row from under itself.
    const std::vector<Row> list = rows(page);
    const int count = static_cast<int>(list.size());
    int& chosen = chosen_[static_cast<int>(page)];
    // The list may be shorter than when the row was chosen, so the stored row is brought back into
    // range before it is used.
    chosen = std::clamp(chosen, 0, count - 1);
    if (moves[MenuMove::Up]) chosen = wrapped(chosen, -1, 0, count - 1);
    if (moves[MenuMove::Down]) chosen = wrapped(chosen, +1, 0, count - 1);
    const Row& row = list[static_cast<size_t>(chosen)];
    if (row.change && moves[MenuMove::Left]) row.change(*this, -1);
    if (row.change && moves[MenuMove::Right]) row.change(*this, +1);
    if (moves[MenuMove::Choose]) {
        if (row.choose) {
            row.choose(*this);
        } else if (row.change) {
            // A row that only holds a value steps forward on Enter, as Right would do.
            row.change(*this, +1);
        }
    } else if (moves[MenuMove::Back]) {
        pop();
    }
}

void TitleMenu::keysStep(const MenuMoves& moves) {
    int& line = chosen_[static_cast<int>(Page::Keys)];
    if (moves[MenuMove::Up]) line = wrapped(line, -1, 0, defaultKeysLine);
    if (moves[MenuMove::Down]) line = wrapped(line, +1, 0, defaultKeysLine);
    // With two columns, Left and Right both mean the other one.
    if (moves[MenuMove::Left] || moves[MenuMove::Right]) keysColumn_ = 1 - keysColumn_;
    if (moves[MenuMove::Back]) {
        pop();
    } else if (moves[MenuMove::Choose] && line == defaultKeysLine) {
        settings_.setKeys(KeyBindings{});
        say("EVERY KEY IS BACK TO ITS DEFAULT");
    } else if (moves[MenuMove::Choose]) {
        capturing_ = true;
        message_.clear();
    }
}

void TitleMenu::captureStep(const PlayerInput& in) {
    if (justPressed(in, scan::Escape) || padJustPressed(in, platform::padEast) ||
        padJustPressed(in, platform::padBack)) {
        capturing_ = false;
        // The key or button that cancels is waited out, so it does nothing more on the page.
        quiet_ = true;
        return;
    }
    // Code 0 is left out. When two keys go down in one tick the lower code is taken. Only the
    // keyboard is searched, so a pad can cancel but not be bound.
    for (int key = 1; key < static_cast<int>(in.keyboard.size()); ++key) {
        if (justPressed(in, key)) {
            bindCaptured(key);
            return;
        }
    }
}

void TitleMenu::bindCaptured(int key) {
    const int side = keysColumn_;
    const auto control = static_cast<Control>(chosen_[static_cast<int>(Page::Keys)]);
    const std::string name = shownKey(key);
    // Asks the platform again because shownKey() has already turned an empty name into a question
    // mark.
    if (platform::keyName(key).empty()) {
        say("THAT KEY HAS NO NAME: PRESS ANOTHER");
        return;
    }
    // bindKey() works on a copy, which reaches the settings only when the key was bound or
    // swapped.
    KeyBindings bindings = settings_.keys();
    KeyBindings::Use other{};
    switch (bindKey(bindings, side, control, key, &other)) {
    // A refusal returns with capturing_ still on, so the next key pressed is tried at once.
    case BindOutcome::Reserved: say(name + " IS KEPT FOR THE MENU AND THE GAME: PRESS ANOTHER"); return;
    case BindOutcome::Taken: say(name + " IS " + controlWords(other.side, other.control) + ": PRESS ANOTHER"); return;
    case BindOutcome::Swapped:
        say(controlWords(side, control) + " IS " + name + ", " + controlWords(other.side, other.control) + " IS " +
            shownKey(bindings.key(other.side, other.control)));
        break;
    case BindOutcome::Bound: say(controlWords(side, control) + " IS " + name); break;
    }
    settings_.setKeys(bindings);
    capturing_ = false;
    // The new key may itself be a menu move: an arrow held on would repeat and move the chosen
    // line. step() therefore waits until everything is let go.
    quiet_ = true;
}

void TitleMenu::keyTestStep(const PlayerInput& in) {
    // A pad's south button is a shoot key here, so only its others leave.
    if (justPressed(in, scan::Escape) || justPressed(in, scan::Enter) || justPressed(in, scan::KeypadEnter) ||
        padJustPressed(in, platform::padEast) || padJustPressed(in, platform::padBack) ||
        padJustPressed(in, platform::padStart)) {
        pop();
    }
}

void TitleMenu::fieldStep(const PlayerInput& in, const MenuMoves& moves) {
    if (moves[MenuMove::Back]) {
        pop();
        return;
    }
    if (moves[MenuMove::Choose]) {
        confirmField();
        return;
    }
    // While Ctrl is down typed text is ignored, so Ctrl+V pastes without also typing a V.
    const bool control = in.keyboard[scan::LeftCtrl] != 0 || in.keyboard[scan::RightCtrl] != 0;
    if (control && justPressed(in, scan::V)) {
        appendTyped(field_, pasted(clipboard ? clipboard() : ""));
    } else if (!control) {
        appendTyped(field_, in.typed);
    }
    // The repeater comes first in the condition so that it counts every tick, even with an empty
    // field. A held Backspace deletes at once, again after 24 ticks, then every 5.
    if (backspace_.step(in.keyboard[scan::Backspace] != 0) && !field_.empty()) field_.pop_back();
}

void TitleMenu::confirmField() {
    if (pages_.back() == Page::Lobby) {
        std::string host;
        uint16_t port = 0;
        // The host and port are parsed only as a check; the text is stored as typed. An empty
        // field passes, since it stands for the built-in lobby.
        if (!field_.empty() && !parseHostPort(field_, host, port)) {
            say("THAT IS NOT HOST OR HOST:PORT");
            return;
        }
        settings_.values().lobby = field_;
        settings_.save();
        pop();
        return;
    }
    if (pages_.back() == Page::Watch) {
        confirmMatch(MenuRequest::Kind::Watch, lastWatch_);
    } else {
        confirmMatch(MenuRequest::Kind::Join, lastJoin_);
    }
}

// A match to join or watch, by room code or by its host's address: the
// same reading as the switch on the command line.
void TitleMenu::confirmMatch(MenuRequest::Kind kind, std::string& last) {
    if (field_.empty()) {
        say("TYPE A ROOM CODE OR AN ADDRESS FIRST");
        return;
    }
    std::string code, host, error;
    uint16_t port = 0;
    if (!readMatch(field_, code, host, port, error)) {
        say("THAT IS NEITHER A ROOM CODE NOR HOST OR HOST:PORT");
        return;
    }
    // Kept only once it has been read as a match, so the page opens next time on the last text
    // that was accepted.
    last = field_;
    ask(kind);
    // Set after ask(), which empties the request first.
    request_.address = last;
}

// JOIN ONLINE lists the games waiting on this network while it is open.
void TitleMenu::listenForLanGames(const PlayerInput& in) {
    // The finder lives only while JOIN ONLINE is the top page. Leaving drops it, chosen game
    // included, and coming back starts a new search.
    if (!isOpen() || pages_.back() != Page::Join) {
        lan_.reset();
        return;
    }
    if (!lan_) lan_ = std::make_unique<LanChoice>();
    lan_->poll();
    if (quiet_ || capturing_) return;
    // The arrow keys are read directly, not as menu moves: a letter bound to a side, such as W or
    // S, counts as Up or Down there but is text to be typed here.
    if (justPressed(in, scan::Up)) lan_->move(-1, field_);
    if (justPressed(in, scan::Down)) lan_->move(+1, field_);
}

// ---- what the screen shows ----

MenuView TitleMenu::view() const {
    if (!isOpen()) return {};
    switch (pages_.back()) {
    case Page::Keys: return keysView(false);
    case Page::KeyTest: return keysView(true);
    case Page::Join:
    case Page::Watch:
    case Page::Lobby: return fieldView(pages_.back());
    default: return listView(pages_.back());
    }
}

MenuView TitleMenu::listView(Page page) const {
    MenuView v;
    v.title = pageTitles[static_cast<int>(page)];
    const std::vector<Row> list = rows(page);
    const int count = static_cast<int>(list.size());
    const int chosen = std::clamp(chosen_[static_cast<int>(page)], 0, count - 1);
    // A long list shows the rows around the chosen one.
    const int first = std::clamp(chosen - shownRows / 2, 0, std::max(0, count - shownRows));
    // With 20 rows, choosing row 10 shows 6 to 13 and choosing row 18 shows 12 to 19, so the
    // window stays full at the end. With 8 rows or fewer it starts at 0.
    for (int i = first; i < count && i < first + shownRows; ++i) {
        const Row& row = list[static_cast<size_t>(i)];
        MenuLine line;
        line.label = row.label;
        line.selected = i == chosen;
        if (!row.value.empty()) line.cells.push_back(MenuCell{row.value});
        line.arrows = line.selected && row.change != nullptr;
        v.lines.push_back(line);
    }
    v.detail = list[static_cast<size_t>(chosen)].detail;
    v.message = message_;
    v.hints = listHints;
    return v;
}

MenuView TitleMenu::keysView(bool test) const {
    MenuView v;
    v.title = test ? "KEY TEST" : "KEYS";
    v.columnHeads = {MenuCell{"RED", redInk}, MenuCell{"BLUE", blueInk}};
    const KeyBindings& keys = settings_.keys();
    const int chosen = chosen_[static_cast<int>(Page::Keys)];
    for (int n = 0; n < controlLines; ++n) {
        const auto control = static_cast<Control>(n);
        MenuLine line;
        line.label = upper(controlName(control));
        for (int side = 0; side < 2; ++side) {
            MenuCell cell{shownKey(keys.key(side, control)), side == 0 ? redInk : blueInk};
            if (test) {
                // Pads report on the default keys whatever is bound, so a pad is looked up through
                // keyMap and the keyboard through the bindings. last_ is the input of the latest
                // step().
                cell.lit = last_.keyboard[keys.key(side, control)] != 0 || last_.padKeys[keyMap[side][n]] != 0;
            } else {
                cell.selected = chosen == n && keysColumn_ == side;
                if (cell.selected && capturing_) cell.text = "...";
            }
            line.cells.push_back(cell);
        }
        v.lines.push_back(line);
    }
    if (test) {
        v.detail = "HOLD KEYS TOGETHER: ONE THAT DOES NOT LIGHT UP IS LOST BY THE KEYBOARD";
        v.hints = {"EACH KEY LIGHTS WHILE IT IS HELD", "ENTER OR ESCAPE GOES BACK"};
    } else {
        MenuLine defaults;
        defaults.label = "DEFAULT KEYS";
        defaults.selected = chosen == defaultKeysLine;
        v.lines.push_back(defaults);
        // The DEFAULT KEYS line is no Control, so the number is held to the last real one before
        // the cast.
        const auto control = static_cast<Control>(std::min(chosen, controlLines - 1));
        v.detail = capturing_                  ? "PRESS THE NEW KEY FOR " + controlWords(keysColumn_, control)
                   : chosen == defaultKeysLine ? "W A S D FOR RED, THE ARROWS FOR BLUE"
                                               : "ENTER, THEN THE NEW KEY";
        v.hints = capturing_ ? std::vector<std::string>{"PRESS THE NEW KEY", "ESCAPE KEEPS THE OLD ONE"} : listHints;
    }
    v.message = message_;
    return v;
}

MenuView TitleMenu::fieldView(Page page) const {
    MenuView v;
    v.editing = true;
    v.field = field_;
    v.message = message_;
    if (page == Page::Join) {
        v.title = "JOIN ONLINE";
        v.detail =
            "A ROOM CODE, OR THE HOST'S NAME OR IP (ADD :PORT IF NOT " + std::to_string(protocol::defaultPort) + ")";
        v.hints = {"TYPE, OR CTRL+V TO PASTE", "ENTER JOINS  ESCAPE GOES BACK"};
        // Once a game is heard the list appears and the hint about addresses gives way to one
        // about choosing; typing still works as before.
        if (lan_ && !lan_->empty()) {
            v.lines = lan_->lines();
            v.detail = "GAMES ON THIS NETWORK: UP AND DOWN CHOOSE ONE";
        }
    } else if (page == Page::Watch) {
        v.title = "WATCH";
        v.detail =
            "A ROOM CODE, OR THE HOST'S NAME OR IP (ADD :PORT IF NOT " + std::to_string(protocol::defaultPort) + ")";
        v.hints = {"TYPE, OR CTRL+V TO PASTE", "ENTER WATCHES  ESCAPE GOES BACK"};
    } else {
        v.title = "LOBBY";
        v.detail = "HOST OR HOST:PORT OF THE LOBBY; EMPTY FOR THE BUILT-IN ONE";
        v.hints = {"TYPE, OR CTRL+V TO PASTE", "ENTER SAVES  ESCAPE KEEPS THE OLD ONE"};
    }
    return v;
}

std::vector<std::string> TitleMenu::titleHints() const {
    const KeyBindings& keys = settings_.keys();
    // The play keys are those bound now, so the hint follows a change on the KEYS page. The blanks
    // are as wide as the words they replace, which keeps the pad hint in its place.
    return {
        shownKey(keys.key(0, Control::Shoot)) + " OR " + shownKey(keys.key(1, Control::Shoot)) + " PLAYS  ENTER: MENU",
        // A page has nothing to quit to: Escape starts its title afresh.
        std::string(platform::offersQuit() ? "ESCAPE QUITS" : "            ") + "   PAD START: MENU"};
}
