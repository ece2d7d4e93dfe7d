// The computer opponent: one side's four controls, frame by frame, from the
// pictures of the game it has had time to see. Its decisions depend on its
// own random generator, the views it was shown and its own memory only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/judgement.h"
#include "cpu/level.h"
#include "cpu/moves.h"
#include "cpu/reading.h"
#include "cpu/view.h"
#include "frame/controls.h"
#include "game/random.h"

namespace cpu {

class ComputerPilot {
public:
    ComputerPilot(int side, int level, uint32_t seed);

    int side() const { return side_; }
    // The level of the match under way, or of the next one on the title.
    int level() const { return inMatch_ ? level_ : nextLevel_; }
    // Takes effect when the next match begins.
    void setLevel(int level);

    // The controls for the coming frame, given the picture of the frame just
    // shown. Nothing is pressed on the title screen.
    Controls next(const View& shown);

    // Frames between the picture its latest decision was made from and the
    // frame that decision was for (for the tests of its reaction).
    int lastReaction() const { return lag_; }

private:
    static constexpr int remembered = 64;  // frames of views and controls kept

    const View& viewOf(int64_t frame) const { return views_[static_cast<size_t>(frame % remembered)]; }
    Controls sentOn(int64_t frame) const {
        return frame < matchStart_ ? Controls{} : sent_[static_cast<size_t>(frame % remembered)];
    }
    Controls send(Controls c);
    void beginMatch();
    void watchUpTo(int64_t frame);
    int drawReaction();
    double chance();
    void decide();
    // The game as it stands now, from the view of frame `seen` and my keys
    // since; false when there is nothing to decide.
    bool believe(int64_t seen, Situation& s);
    bool believeMyself(int64_t seen, Situation& s);
    void believeOpponent(int64_t seen, Situation& s);
    int64_t shotBegunOutOfSight(int64_t seen) const;
    Move choose(const Situation& s);
    std::array<bool, moveCount> openMoves(const Situation& s, const Odds& odds) const;
    Move slip(const std::array<bool, moveCount>& open, const std::array<double, moveCount>& worth, Move best);
    Controls fightControls();

    int side_;
    int level_;
    int nextLevel_;
    RandomGenerator random_;
    const LevelTraits* traits_;

    int64_t now_ = 0;  // the frame the controls are chosen for
    bool inMatch_ = false;
    int64_t matchStart_ = 0;
    std::array<View, remembered> views_{};
    std::array<Controls, remembered> sent_{};
    Reading reading_;
    int64_t watched_ = -1;  // the last frame the reading has seen
    int lag_ = 0;

    Move move_ = Move::Cover;
    int64_t moveStart_ = 0;
    bool moving_ = false;
    int64_t nextLook_ = 0;
    // The opponent's feint it took for a rise, by the frame it began.
    int64_t fooledBy_ = -1;
    int64_t feintJudged_ = -1;
};

}  // namespace cpu
