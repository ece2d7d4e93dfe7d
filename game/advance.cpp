#include "game/advance.h"

#include "catalogue/slots.h"
#include "match/announcer.h"

namespace {

// W or Up just pressed starts a match; the frame itself still shows the title.
void titleStep(GameState& g, Effects& effects) {
    if (g.keys.code(scan::W) != 1 && g.keys.code(scan::Up) != 1) return;
    startMatch(g, effects);
    g.scene = Scene::Battle;
    effects.scene(Scene::Battle);
    effects.sound(se::Decide);
    if (g.musicTracks > 0) {
        effects.music(static_cast<int32_t>(nextRandom(g.random) % static_cast<uint32_t>(g.musicTracks)));
    }
}

// The frame that ends the battle is still a battle frame, voice cue included.
void battleStep(GameState& g, Effects& effects) {
    if (updateBattle(g, g.keys, effects)) g.scene = Scene::Title;
    const int cue = currentVoiceCue(g.referee);
    if (cue >= 0) effects.sound(cue);
}

}  // namespace

void advance(GameState& g, const KeySnapshot& keys, Effects& effects) {
    effects.clear();
    g.keys.push(keys);
    if (g.scene == Scene::Title) {
        titleStep(g, effects);
    } else {
        battleStep(g, effects);
    }
    ++g.frameCount;
}
