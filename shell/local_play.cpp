// The game on this keyboard: the title (and its menu, in a window), the
// matches, the computer's seat, the rollback self-test. Each tick: the keys
// (the menu's first), the frame run and traced, recorded and kept, then the
// picture with the title's lines or the menu over it.
#include <cstdio>
#include <optional>
#include <string>

#include "compose/compose.h"
#include "game/advance.h"
#include "media/assets.h"
#include "menu/player_input.h"
#include "menu/title_menu.h"
#include "platform/platform.h"
#include "replay/replay_shelf.h"
#include "rollback/synctest.h"
#include "screen/frame.h"
#include "screen/menu.h"
#include "seat/computer_seat.h"
#include "shell/frame_loop.h"
#include "shell/run_context.h"
#include "trace/trace.h"

namespace {

// How long a notice stays under the title.
constexpr uint32_t noticeFrames = 300;

// What the menu starts reaches the game as a press of red's shoot key, the
// way a person starts a match, so the record replays it.
constexpr int startKey = scan::W;

class LocalLoop : public LoopMode {
public:
    LocalLoop(RunContext& run, uint32_t seed, const std::string& notice)
        : run_(run),
          options_(run.options),
          notice_(notice),
          game_(newGame(seed, bgmCount())),
          computer_(options_.cpuSide, options_.cpuLevel, seed, run.settings),
          kept_(!run.startedAfresh) {
        run.replays.begin(game_, localSeats(computer_.side(), computer_));
        if (!options_.headless) {
            menu_.emplace(run.settings, computer_);
            menu_->replayFolder = replay::folder();
        }
        if (options_.synctest) syncTest_.emplace(*options_.synctest);
        pumpsFirst = true;
        ticksAreFrames = true;
    }

    bool tick(uint32_t tick) override {
        frame_ = game_.frameCount;
        if (kept_) {
            run_.lastFrame = frame_;
            trace::setFrame(frame_);
        }
        KeySnapshot keys;
        if (!readKeys(tick, keys)) return false;
        computer_.play(game_, keys);
        if (kept_) run_.recorder.record(frame_, keys.data());
        // Escape down now or in the previous frame; the first frame with it down ends the run.
        if (keys[scan::Escape] != 0 || game_.keys.keyNow[scan::Escape] != 0) return false;
        return runFrame(keys);
    }

    bool show(uint32_t tick) override {
        compose::beginFrame();
        drawFrame(game_, scene_, frame_);
        const bool menuOpen = menu_ && menu_->isOpen();
        const bool noticeShown = tick < noticeFrames && !notice_.empty();
        if (scene_ == Scene::Title && menuOpen) {
            drawMenu(menu_->view(), frame_);
        } else if (scene_ == Scene::Title) {
            computer_.drawTitleLine();
            if (menu_ && !noticeShown) drawBandLines(menu_->titleHints(), noticeColour);
        }
        if (noticeShown && !menuOpen) drawBandLines({notice_}, noticeColour);
        compose::composeFrame();
        // Headless, nothing but a screenshot looks at a presented frame.
        if (!platform::isHeadless() || (kept_ && run_.wantsScreenshot(frame_))) compose::present();
        if (options_.stats) run_.stats.framePresented();
        if (kept_) run_.saveScreenshots(frame_);
        return true;
    }

    Outcome outcome() const { return outcome_; }

private:
    // The menu's step and this tick's keys; false when the menu ends the
    // game (a match online, one to watch, a replay, QUIT).
    bool readKeys(uint32_t tick, KeySnapshot& keys) {
        PlayerInput input = PlayerInput::read();
        MenuRequest request;
        const bool menuWasOpen = menu_ && menu_->isOpen();
        if (menu_ && game_.scene == Scene::Title) request = menu_->step(input);
        // Keys down as the game on this keyboard begins (the Escape that left
        // an online match) wait to be let go, as the menu's keys do.
        heldBack_.apply(tick == 0 || menuWasOpen || (menu_ && menu_->isOpen()), input);
        keys = gameKeys(input, run_.settings.keys());
        if (kept_) run_.script.apply(frame_, keys.data());
        using Kind = MenuRequest::Kind;
        if (request.kind == Kind::PlayTwo) computer_.vacate();
        if (request.kind == Kind::PlayComputer) computer_.seat(request.cpuSide, request.cpuLevel);
        if (request.kind == Kind::PlayTwo || request.kind == Kind::PlayComputer) {
            run_.replays.reseat(localSeats(computer_.side(), computer_));
            keys[startKey] = 1;
        }
        if (request.kind == Kind::Host || request.kind == Kind::Join || request.kind == Kind::Watch ||
            request.kind == Kind::Replay) {
            outcome_ = Outcome::menu(request);
            return false;
        }
        return request.kind != Kind::Quit;
    }

    // The frame itself, through the self-test when asked for; false when the
    // self-test finds a difference.
    bool runFrame(const KeySnapshot& keys) {
        scene_ = game_.scene;
        std::string mismatch;
        if (syncTest_ && !syncTest_->run(game_, keys, effects_, mismatch)) {
            trace::effects(effects_, computer_.traceLine());
            std::fprintf(stderr, "hollowdrawn: --synctest: %s\n", mismatch.c_str());
            outcome_ = Outcome::leave(exitcode::outOfStep);
            return false;
        }
        if (!syncTest_) advance(game_, keys, effects_);
        if (kept_) trace::effects(effects_, computer_.traceLine());
        run_.replays.frameRun(keys, effects_, game_);
        playEffects(effects_);
        return true;
    }

    RunContext& run_;
    const Options& options_;
    const std::string notice_;
    GameState game_;
    ComputerSeat computer_;
    const bool kept_;
    std::optional<TitleMenu> menu_;
    HeldBack heldBack_;
    std::optional<SyncTest> syncTest_;
    Effects effects_;
    uint32_t frame_ = 0;
    Scene scene_ = Scene::Title;
    Outcome outcome_ = Outcome::leave();
};

}  // namespace

Outcome playLocal(RunContext& run, uint32_t seed, const std::string& notice) {
    LocalLoop loop(run, seed, notice);
    runFrameLoop(run, loop);
    return loop.outcome();
}
