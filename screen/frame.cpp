/*
 * Paints the title screen, the battle's backdrop and the small texts around them. drawFrame picks
 * the scene, and both branches begin with the backdrop, which fills the whole 800 by 600 area and
 * would cover anything drawn earlier. Captions, room code and band lines are separate calls, so
 * they have to follow it.
 */
#include "screen/frame.h"

#include "catalogue/handles.h"
#include "compose/compose.h"
#include "platform/platform.h"
#include "screen/battle.h"

// The white box must come first, as the black bands are laid over it and leave the stage between y
// 75 and 525.
void drawBackdrop() {
    compose::drawBox(0, 0, 800, 600, 0xFFFFFF);
    compose::drawBox(0, 0, 800, 75, 0x000000);
    compose::drawBox(0, 525, 800, 600, 0x000000);
}

// Counts 0 to 29 show the backdrop alone, 30 to 89 add the words, and 90 begins the cycle again.
void drawTitle(uint32_t frameCount) {
    drawBackdrop();
    // Shown for 60 frames, hidden for 30.
    if ((frameCount / 30) % 3 != 0) {
        compose::drawText(160, 275, "HOLLOWDRAWN", 0x8080FF, font40);
        compose::drawText(500, 450, "Version1.00", 0xFFFFFF, font20);
    }
}

void drawTitleCaption(const std::string& text) {
    // In the white of the title screen, between the title and the version line.
    constexpr int y = 370;
    constexpr int glyphWidth = 20;  // font20 is monospaced
    // Ten characters are 200 pixels wide, so on an 800-pixel screen they start at x 300. The
    // length is counted in bytes, which matches the width only for single-byte characters.
    const int x = (platform::screenWidth - glyphWidth * static_cast<int>(text.size())) / 2;
    compose::drawText(x, y, text.c_str(), 0xFFFFFF, font20);
}

void drawRoomCode(const std::string& code) {
    // Fonts are monospaced, as wide as they are named.
    constexpr int captionWidth = 20;
    constexpr int codeWidth = 80;
    const std::string caption = "ROOM CODE";
    compose::drawText((platform::screenWidth - captionWidth * static_cast<int>(caption.size())) / 2, 95,
                      caption.c_str(), 0x404040, font20);
    compose::drawText((platform::screenWidth - codeWidth * static_cast<int>(code.size())) / 2, 125, code.c_str(),
                      0x202080, font80);
}

void drawReachableAt(const std::string& address) {
    constexpr int letterWidth = 20;
    const std::string line = "REACHABLE AT " + address;
    compose::drawText((platform::screenWidth - letterWidth * static_cast<int>(line.size())) / 2, 215, line.c_str(),
                      0x202080, font20);
}

void drawFrame(const GameState& game, Scene scene, uint32_t frameCount) {
    if (scene == Scene::Title) {
        drawTitle(frameCount);
    } else {
        drawBackdrop();
        drawBattle(game);
    }
}

namespace {

constexpr int bandTextSize = 20;  // font20: every character is 20 pixels wide
constexpr size_t bandColumns = 800 / bandTextSize;
constexpr int bandFirstLineY = 535;
constexpr int bandLineGap = 28;
constexpr size_t bandRows = 2;

}  // namespace

std::vector<std::string> wrapText(const std::string& text, size_t columns) {
    std::vector<std::string> lines;
    std::string rest = text;
    while (rest.size() > columns) {
        // The search includes the index just past the limit, since a space there is dropped
        // anyway: at 5 columns "hello world" becomes "hello" and "world".
        size_t cut = rest.rfind(' ', columns);
        // A word longer than the line is split at the limit. Here columns must be at least 1, or
        // the text would not shrink.
        if (cut == std::string::npos || cut == 0) cut = columns;
        lines.push_back(rest.substr(0, cut));
        rest.erase(0, rest[cut] == ' ' ? cut + 1 : cut);
    }
    // Empty text still yields one empty line.
    lines.push_back(rest);
    return lines;
}

void drawBandLines(const std::vector<std::string>& texts, uint32_t colour) {
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
        for (const std::string& line : wrapText(text, bandColumns)) lines.push_back(line);
    }
    // All the texts share the two rows, at y 535 and 563, so a first text that wraps to two lines
    // leaves no room for the next.
    for (size_t i = 0; i < lines.size() && i < bandRows; ++i) {
        compose::drawText(10, bandFirstLineY + bandLineGap * static_cast<int>(i), lines[i].c_str(), colour, font20);
    }
}
