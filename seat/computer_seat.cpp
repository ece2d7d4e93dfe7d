#include "seat/computer_seat.h"

#include <algorithm>
#include <cstdio>

#include "cpu/level.h"
#include "cpu/view.h"
#include "frame/controls.h"
#include "screen/frame.h"
#include "trace/trace.h"

std::string computerTitleLine(int side, int level) {
    return std::string("COMPUTER PLAYS ") + sideTitle(sideAt(side)) + "  < LEVEL " + std::to_string(level) + " " +
           cpu::levelTraits(level).name + " >";
}

ComputerSeat::ComputerSeat(std::optional<int> side, std::optional<int> level, uint32_t seed, SettingsStore& settings)
    : settings_(settings), seed_(seed) {
    if (side) seat(*side, level ? *level : chosenLevel());
}

MatchSeats localSeats(std::optional<int> cpuSide, const ComputerSeat& computer) {
    MatchSeats seats;
    if (cpuSide) {
        seats.mode = replay::Mode::Computer;
        seats.seats[static_cast<size_t>(*cpuSide)] = replay::Seat::Computer;
        seats.computerLevel = [&computer] { return computer.level(); };
    }
    return seats;
}

int ComputerSeat::chosenLevel() const {
    if (pilot_) return pilot_->level();
    return settings_.values().cpuLevel.value_or(cpu::defaultLevel);
}

void ComputerSeat::seat(int side, int level) { pilot_.emplace(side, level, seed_); }

void ComputerSeat::vacate() { pilot_.reset(); }

std::string ComputerSeat::traceLine() const {
    return pilot_ ? trace::computerLine(pilot_->side(), pilot_->level()) : "";
}

void ComputerSeat::changeLevel(int step) {
    const int level = std::clamp(pilot_->level() + step, cpu::minLevel, cpu::maxLevel);
    if (level == pilot_->level()) return;
    pilot_->setLevel(level);
    settings_.values().cpuLevel = level;
    settings_.save();
}

void ComputerSeat::play(const GameState& game, KeySnapshot& keys) {
    if (!pilot_) return;
    seen_.push(keys);
    const Controls controls = pilot_->next(seeGame(game));
    if (game.scene == Scene::Title) {
        // On the title the person's keys stay as they are (W or Up starts a
        // match); left and right choose the level, whoever's keys they are.
        // The pilot has seen the title by now, so the level changed is the
        // one the next match is played at.
        if (seen_.justPressed(scan::Left) || seen_.justPressed(scan::A)) changeLevel(-1);
        if (seen_.justPressed(scan::Right) || seen_.justPressed(scan::D)) changeLevel(+1);
        return;
    }
    placeControls(keys, sideAt(pilot_->side()), controls);
}

void ComputerSeat::drawTitleLine() const {
    if (pilot_) drawTitleCaption(computerTitleLine(pilot_->side(), pilot_->level()));
}
