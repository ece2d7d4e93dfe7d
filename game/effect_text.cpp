/*
 * Renders one effect as trace text without a frame number or line end: std::visit hands the held
 * kind to the matching text() overload, so a kind added to the variant without one fails to
 * compile.
 */
#include "game/effect_text.h"

#include <cstdarg>
#include <cstdio>
#include <variant>

#include "fighter/player.h"
#include "frame/controls.h"
#include "match/referee.h"

namespace {

// The attribute has the compiler check the arguments against the format, which is parameter 1 with
// its values from parameter 2 on.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    // vsnprintf stops at 127 characters and a terminator, so longer text is cut short instead of
    // overrunning the buffer.
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string text(const effect::Sound& e) { return printed("sound %d", e.slot); }
std::string text(const effect::Music& e) { return printed("music %d", e.track); }
std::string text(const effect::MusicStop&) { return "music stop"; }
// Any scene but the title reads as battle.
std::string text(const effect::SceneEntered& e) { return e.scene == Scene::Title ? "scene title" : "scene battle"; }
std::string text(const effect::Phase& e) {
    return printed("phase %s round %d red %d blue %d time %d", phaseName(e.phase), e.round, e.redWins, e.blueWins,
                   e.timeLeft);
}
std::string text(const effect::Action& e) {
    return printed("action %s %s cell %d", sideName(e.side), actionName(e.action), e.cell);
}
std::string text(const effect::Fire& e) {
    return printed("fire %s cell %d height %d ammo %d", sideName(e.side), e.cell, e.height, e.ammo);
}
std::string text(const effect::Empty& e) { return printed("empty %s", sideName(e.side)); }
std::string text(const effect::Hit& e) { return printed("hit %s cell %d", sideName(e.side), e.cell); }

}  // namespace

std::string effectText(const Effect& effect) {
    return std::visit([](const auto& e) { return text(e); }, effect);
}
