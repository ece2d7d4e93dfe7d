// The announcer's words: the big text of the round intro, the round results
// and the match result.
#pragma once

#include <cstdint>

#include "match/referee.h"

struct AnnouncementLine {
    const char* text;
    int x;
    int y;
    bool numbered = false;  // text is a format taking the round number
};

struct Announcement {
    AnnouncementLine lines[2];  // the second one's text is null for one-line words
    uint32_t colour;
};

// The words shown for this state of the match, or null for none.
const Announcement* currentAnnouncement(const Referee& m);

// Draws the current words in font80. The voice that goes with them is asked
// for by the frame that reaches its phaseTimer value, not by the drawing.
void drawAnnouncement(const Referee& m);
