// The title menu's pages as the screen shows them: a page name in the band
// above the stage, lines of a label and values on the stage, a text being
// typed, a line about the chosen entry, and which key does what in the band
// below. What the lines say is decided elsewhere; this only lays them out so
// that every text fits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t menuInk = 0x000000;
constexpr uint32_t redInk = 0xE03030;
constexpr uint32_t blueInk = 0x3050E0;
constexpr uint32_t titleInk = 0x8080FF;

struct MenuCell {
    std::string text;
    uint32_t colour = menuInk;
    bool selected = false;  // on the black bar of the chosen entry
    bool lit = false;       // filled with its colour (a key held in the key test)
};

struct MenuLine {
    std::string label;
    // None; one value, right-aligned; or two, in the RED and BLUE columns.
    std::vector<MenuCell> cells;
    bool selected = false;  // the whole line is the chosen entry
    bool arrows = false;    // left and right change the value: "< value >"
};

struct MenuView {
    std::string title;
    std::vector<MenuCell> columnHeads;  // over the two value columns
    std::vector<MenuLine> lines;
    bool editing = false;  // a text is being typed: `field` in a box
    std::string field;
    std::string detail;              // about the chosen entry, under the lines
    std::string message;             // a refusal or a problem, under the detail
    std::vector<std::string> hints;  // the band under the stage
};

// Draws the page over the stage and both bands; `tick` blinks the cursor.
void drawMenu(const MenuView& view, uint32_t tick);

// The widest a value may be drawn in a line of one value: the room to the
// right of `label`. Text wider than that is drawn smaller, then shortened.
int menuValueRoom(const std::string& label);

// Text as drawn into `room` pixels: in the large font when it fits, else the
// small one, else shortened with ".." (from the front with `keepEnd`, as for
// a text being typed).
struct FittedText {
    std::string text;
    int font;
    int width;
};
FittedText fitText(const std::string& text, int room, bool keepEnd = false);
