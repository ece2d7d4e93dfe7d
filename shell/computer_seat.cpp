/*
 * Puts the computer in a seat by holding an optional pilot; while there is none, play and
 * drawTitleLine return at once. Each frame play shows the pilot the game and places its answer on
 * that side's controls, except on the title, where the person's keys pass through and may change
 * the level. Seating, vacating and level changes also keep the trace's match start line in step.
 */
#include "shell/computer_seat.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/handles.h"
#include "frame/controls.h"
#include "cpu/level.h"
#include "cpu/view.h"
#include "platform/platform.h"
#include "shell/trace.h"

namespace {

// In the white of the title screen, between the title and the version line.
constexpr int titleLineY = 370;
constexpr int fontWidth = 20;  // the font is monospaced: 20 pixels a character at size 20
constexpr int screenWidth = 800;
constexpr uint32_t titleLineColour = 0xffffff;

// Shifts only a to z, so the result doesn't depend on the locale.
std::string upper(const char* s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return out;
}

bool justPressed(const KeySnapshot& now, const KeySnapshot& before, int key) {
    return now[key] != 0 && before[key] == 0;
}

}  // namespace

std::string computerTitleLine(int side, int level) {
    return "COMPUTER PLAYS " + upper(sideName(side)) + "  < LEVEL " + std::to_string(level) + " " +
           cpu::levelTraits(level).name + " >";
}

ComputerSeat::ComputerSeat(const Options& options, uint32_t seed, SettingsStore& settings)
    : settings_(settings), seed_(seed) {
    if (options.cpuSide) seat(*options.cpuSide, options.cpuLevel ? *options.cpuLevel : chosenLevel());
}

int ComputerSeat::chosenLevel() const {
    if (pilot_) return pilot_->level();
    return settings_.values().cpuLevel.value_or(cpu::defaultLevel);
}

// emplace discards any earlier pilot, and the new one starts from the same seed_ each time.
void ComputerSeat::seat(int side, int level) {
    pilot_.emplace(side, level, seed_);
    announce();
}

void ComputerSeat::vacate() {
    pilot_.reset();
    trace::setMatchStartLine("");
}

void ComputerSeat::announce() const {
    char line[64];
    std::snprintf(line, sizeof line, "cpu %s level %d", sideName(pilot_->side()), pilot_->level());
    trace::setMatchStartLine(line);
}

// Needs a seated pilot. At either end of the range the clamp gives back the same level, so nothing
// is announced or saved.
void ComputerSeat::changeLevel(int step) {
    const int level = std::clamp(pilot_->level() + step, cpu::minLevel, cpu::maxLevel);
    if (level == pilot_->level()) return;
    pilot_->setLevel(level);
    announce();
    settings_.values().cpuLevel = level;
    settings_.save();
}

void ComputerSeat::play(const GameState& game, KeySnapshot& keys) {
    if (!pilot_) return;
    if (game.scene == Scene::Title) {
        // On the title the person's keys stay as they are (W or Up starts a
        // match); left and right choose the level, whoever's keys they are.
        if (justPressed(keys, lastKeys_, scan::Left) || justPressed(keys, lastKeys_, scan::A)) changeLevel(-1);
        if (justPressed(keys, lastKeys_, scan::Right) || justPressed(keys, lastKeys_, scan::D)) changeLevel(+1);
        lastKeys_ = keys;
        pilot_->next(seeGame(game));
        return;
    }
    // Saved before placeControls writes the pilot's keys, so lastKeys_ holds the person's own and
    // a key held into the title doesn't count as newly pressed.
    lastKeys_ = keys;
    placeControls(keys, pilot_->side(), pilot_->next(seeGame(game)));
}

void ComputerSeat::drawTitleLine() const {
    if (!pilot_) return;
    const std::string text = computerTitleLine(pilot_->side(), pilot_->level());
    // The 39 characters of "COMPUTER PLAYS BLUE  < LEVEL 2 NORMAL >" take 780 pixels, so x is 10;
    // beyond 40 characters x goes negative.
    const int x = (screenWidth - fontWidth * static_cast<int>(text.size())) / 2;
    platform::drawText(x, titleLineY, text.c_str(), titleLineColour, font20);
}
