// The announcer's words, as a table keyed by phase, the wins and the phase
// timer.
#include "screen/announcement.h"

#include <climits>

#include "catalogue/handles.h"
#include "compose/compose.h"
#include "match/announcer.h"

namespace {

// The two ends of int32_t let the window test pass for any phaseTimer, so these rows depend on
// phase and wins alone.
constexpr int32_t wholePhaseFrom = INT32_MIN;
constexpr int32_t wholePhaseTo = INT32_MAX;

struct AnnouncementRow {
    int32_t phase;
    Wins wins;
    int32_t from;  // phaseTimer window, inclusive
    int32_t to;
    Announcement words;
};

constexpr uint32_t white = 0xffffff;
constexpr uint32_t yellow = 0xffff00;
constexpr uint32_t paleGreen = 0x80ff80;

// Intro leaves the screen without words between its windows, at timer values 60 to 89 and 130 to
// 139, and again from 180. The two rows for 0 to 59 share a window and are told apart by their
// wins condition.
constexpr AnnouncementRow announcements[] = {
    {Intro, Wins::NotFinalRound, 0, 59, {{{"ROUND %d", 120, 250, true}, {}}, white}},
    {Intro, Wins::FinalRound, 0, 59, {{{"FINAL", 180, 200}, {"ROUND", 180, 300}}, paleGreen}},
    {Intro, Wins::Any, 90, 129, {{{"READY", 185, 250}, {}}, white}},
    {Intro, Wins::Any, 140, 179, {{{"FIGHT!", 150, 250}, {}}, yellow}},
    {KO, Wins::Any, wholePhaseFrom, wholePhaseTo, {{{"K.O.", 270, 250}, {}}, white}},
    {DoubleKO, Wins::Any, wholePhaseFrom, wholePhaseTo, {{{"DOUBLE", 140, 200}, {"K.O.", 270, 300}}, paleGreen}},
    {TimeUp, Wins::Any, wholePhaseFrom, wholePhaseTo, {{{"TIME UP", 120, 250}, {}}, 0x80ffff}},
    {FlagKO, Wins::Any, wholePhaseFrom, wholePhaseTo, {{{"FLAG K.O.", 70, 250}, {}}, white}},
    {DoubleFlagKO,
     Wins::Any,
     wholePhaseFrom,
     wholePhaseTo,
     {{{"DOUBLE", 140, 200}, {"FLAG K.O.", 70, 300}}, paleGreen}},
    {MatchOver, Wins::Draw, wholePhaseFrom, wholePhaseTo, {{{"DRAW", 225, 250}, {}}, paleGreen}},
    {MatchOver, Wins::RedOnly, wholePhaseFrom, wholePhaseTo, {{{"RED WIN", 120, 250}, {}}, 0xff8080}},
    {MatchOver, Wins::BlueOnly, wholePhaseFrom, wholePhaseTo, {{{"BLUE WIN", 80, 250}, {}}, 0x8080ff}},
};

}  // namespace

// Scans the table in order and returns the first row that fits, so where rows overlap the earlier
// one wins. Intro at phaseTimer 95 gives READY, at 70 null. The pointer leads into the constant
// table: it stays valid for the whole run and the caller must not free it.
const Announcement* currentAnnouncement(const Referee& m) {
    for (const AnnouncementRow& row : announcements) {
        if (row.phase == m.phase && winsMatch(row.wins, m) && m.phaseTimer >= row.from && m.phaseTimer <= row.to) {
            return &row.words;
        }
    }
    return nullptr;
}

void drawAnnouncement(const Referee& m) {
    const Announcement* words = currentAnnouncement(m);
    if (words == nullptr) return;
    for (const AnnouncementLine& line : words->lines) {
        if (line.text == nullptr) continue;
        // Only a numbered line goes through the formatting call with the round number. A new row
        // containing %d must set the flag, or its text takes the plain path without the number.
        if (line.numbered) {
            compose::drawFormattedText(line.x, line.y, words->colour, font80, line.text, m.round);
        } else {
            compose::drawText(line.x, line.y, line.text, words->colour, font80);
        }
    }
}
