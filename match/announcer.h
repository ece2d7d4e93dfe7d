// The announcer: the big words of the round intro, the round results and the
// match result, and the voice cues that go with them.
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
const Announcement* currentAnnouncement(const MATCH& m);

// The seHandles slot of the voice due on this exact phaseTimer, or -1.
int currentVoiceCue(const MATCH& m);

// Draws the current words in font80. The voice is asked for by the frame
// that reaches its phaseTimer value, not by the drawing.
void drawAnnouncement(const MATCH& m);
