#include "game/effect_text.h"

#include <cstdio>

#include "frame/controls.h"
#include "fighter/player.h"
#include "match/referee.h"

std::string effectText(const Effect& e) {
    char text[128];
    switch (e.kind) {
    case EffectKind::Sound: std::snprintf(text, sizeof text, "sound %d", e.a); break;
    case EffectKind::Music: std::snprintf(text, sizeof text, "music %d", e.a); break;
    case EffectKind::MusicStop: return "music stop";
    case EffectKind::Scene: return e.a == static_cast<int32_t>(Scene::Title) ? "scene title" : "scene battle";
    case EffectKind::Phase:
        std::snprintf(text, sizeof text, "phase %s round %d red %d blue %d time %d", phaseName(e.a), e.b, e.c, e.d, e.e);
        break;
    case EffectKind::Action:
        std::snprintf(text, sizeof text, "action %s %s cell %d", sideName(e.a), actionName(e.b), e.c);
        break;
    case EffectKind::Fire:
        std::snprintf(text, sizeof text, "fire %s cell %d height %d ammo %d", sideName(e.a), e.b, e.c, e.d);
        break;
    case EffectKind::Empty: std::snprintf(text, sizeof text, "empty %s", sideName(e.a)); break;
    case EffectKind::Hit: std::snprintf(text, sizeof text, "hit %s cell %d", sideName(e.a), e.b); break;
    default: return "?";
    }
    return text;
}
