#include "shell/computer_seat.h"

#include <algorithm>
#include <cstdio>

#include "catalogue/handles.h"
#include "frame/controls.h"
#include "cpu/level.h"
#include "cpu/view.h"
#include "platform/platform.h"
#include "shell/settings.h"
#include "shell/trace.h"

namespace {

// In the white of the title screen, between the title and the version line.
constexpr int titleLineY = 370;
constexpr int fontWidth = 20;  // the font is monospaced: 20 pixels a character at size 20
constexpr int screenWidth = 800;
constexpr uint32_t titleLineColour = 0xffffff;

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

ComputerSeat::ComputerSeat(const Options& options, uint32_t seed) {
    if (!options.cpuSide) return;
    // A scripted run gives the same trace wherever it runs: no file decides it.
    remembers_ = !options.headless;
    int level = cpu::defaultLevel;
    if (remembers_) {
        settingsPath_ = settingsPath();
        if (!settingsPath_.empty()) {
            std::string problem;
            const Settings settings = loadSettings(settingsPath_, problem);
            if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
            if (settings.cpuLevel) level = *settings.cpuLevel;
        }
    }
    if (options.cpuLevel) level = *options.cpuLevel;
    pilot_.emplace(*options.cpuSide, level, seed);
    announce();
}

std::string computerTraceLine(int side, int level) {
    return std::string("cpu ") + sideName(side) + " level " + std::to_string(level);
}

void ComputerSeat::announce() const { trace::setMatchStartLine(computerTraceLine(pilot_->side(), pilot_->level())); }

void ComputerSeat::changeLevel(int step) {
    const int level = std::clamp(pilot_->level() + step, cpu::minLevel, cpu::maxLevel);
    if (level == pilot_->level()) return;
    pilot_->setLevel(level);
    announce();
    if (!remembers_ || settingsPath_.empty()) return;
    std::string problem;
    Settings settings = loadSettings(settingsPath_, problem);  // keeps what others wrote there
    settings.cpuLevel = level;
    if (!saveSettings(settingsPath_, settings, problem) && !saveFailed_) {
        saveFailed_ = true;
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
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
    lastKeys_ = keys;
    placeControls(keys, pilot_->side(), pilot_->next(seeGame(game)));
}

void ComputerSeat::drawTitleLine() const {
    if (!pilot_) return;
    const std::string text = computerTitleLine(pilot_->side(), pilot_->level());
    const int x = (screenWidth - fontWidth * static_cast<int>(text.size())) / 2;
    platform::drawText(x, titleLineY, text.c_str(), titleLineColour, font20);
}
