/*
 * Draws a whole menu page from a MenuView. drawMenu settles the vertical layout from whether a
 * text is being typed and whether there are lines or column heads, then hands each helper its
 * place. Titles, labels, values and the typed text go through fitText, which chooses the font or
 * shortens the text and returns the measured width that centring and right alignment need. Nothing
 * is kept between calls: even the cursor's blink is worked out from the tick passed in.
 */
#include "screen/menu.h"

#include <algorithm>

#include "catalogue/handles.h"
#include "compose/compose.h"
#include "platform/platform.h"
#include "screen/frame.h"

namespace {

constexpr int stageLeft = 30;
constexpr int stageRight = 770;
constexpr int labelX = 44;
constexpr int valueRight = 760;
constexpr int labelGap = 20;  // between a label and its value
constexpr int titleY = 18;
constexpr int headsY = 88;
constexpr int linesTop = 92;
constexpr int linesTopUnderHeads = 136;
constexpr int linesBottom = 444;
constexpr int shortestRow = 40;
constexpr int tallestRow = 58;
constexpr int largeHeight = 40;  // font40's lines
constexpr int smallHeight = 20;  // font20's
constexpr int notesY = 450;      // the detail and the message under the lines
constexpr int noteGap = 26;
// Three lines at y 450, 476 and 502 end at 522, just above the black band that starts at 525.
constexpr size_t noteLines = 3;
constexpr size_t noteColumns = 37;
// The box of a text being typed spans the screen, for long addresses.
constexpr int fieldLeft = 14;
constexpr int fieldRight = 786;
constexpr int fieldTop = 170;
constexpr int fieldBottom = 250;
constexpr int fieldBorder = 3;
constexpr int fieldPadding = 10;
constexpr int notesUnderField = 290;
// A text being typed with lines under it (the games found on this network)
// goes up to make room for six of them.
constexpr int raisedFieldTop = 76;
constexpr int raisedFieldBottom = 136;
constexpr int linesUnderField = 144;
// From 144 to 384 there are 240 pixels, which is six rows of exactly shortestRow.
constexpr int linesUnderFieldBottom = 384;
constexpr int notesUnderLines = 392;
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t lineInk = titleInk;  // outlined in black, as the title
constexpr uint32_t detailInk = titleInk;
constexpr uint32_t messageInk = redInk;
constexpr int blinkTicks = 20;

// The two value columns of the key pages: left edge and width.
struct Column {
    int left;
    int width;
};
constexpr Column columns[2] = {{345, 215}, {570, 215}};

int heightOf(int font) { return font == font40 ? largeHeight : smallHeight; }

// Centres the text both ways: a font20 text in a 58-pixel row gets (58 - 20) / 2 = 19 pixels above
// it.
void drawCentred(const std::string& text, int centre, int room, int top, int rowHeight, uint32_t colour) {
    const FittedText f = fitText(text, room);
    compose::drawText(centre - f.width / 2, top + (rowHeight - heightOf(f.font)) / 2, f.text.c_str(), colour, f.font);
}

// Overloads the drawTitle of screen/frame.h, which takes a frame count; the string argument
// selects this one.
void drawTitle(const std::string& title) {
    const FittedText f = fitText(title, platform::screenWidth - 2 * stageLeft);
    compose::drawText((platform::screenWidth - f.width) / 2, titleY, f.text.c_str(), titleInk, f.font);
}

void drawColumnHeads(const std::vector<MenuCell>& heads) {
    for (size_t i = 0; i < heads.size() && i < 2; ++i) {
        const Column& c = columns[i];
        drawCentred(heads[i].text, c.left + c.width / 2, c.width, headsY, largeHeight, heads[i].colour);
    }
}

void drawColumnCell(const MenuCell& cell, const Column& c, int top, int rowHeight) {
    uint32_t ink = cell.colour;
    // A lit cell is filled with its own colour even when it is also selected, while one that is
    // only selected gets menuInk. Either way the text turns white, since ink in the cell's colour
    // would vanish on a lit box.
    if (cell.selected || cell.lit) {
        compose::drawBox(c.left, top + 2, c.left + c.width, top + rowHeight - 2, cell.lit ? cell.colour : menuInk);
        ink = white;
    }
    drawCentred(cell.text, c.left + c.width / 2, c.width - 8, top, rowHeight, ink);
}

void drawLine(const MenuLine& line, int top, int rowHeight) {
    uint32_t ink = lineInk;
    if (line.selected) {
        compose::drawBox(stageLeft, top + 2, stageRight, top + rowHeight - 2, menuInk);
        ink = white;
    }
    const FittedText label = fitText(line.label, valueRight - labelX);
    compose::drawText(labelX, top + (rowHeight - heightOf(label.font)) / 2, label.text.c_str(), ink, label.font);
    // A single cell is set flush right in the space its label leaves, and its own colour is not
    // used. With two cells the fixed columns apply, and with none the loop draws nothing.
    if (line.cells.size() == 1) {
        const MenuCell& cell = line.cells[0];
        const std::string text = line.arrows ? "< " + cell.text + " >" : cell.text;
        const FittedText value = fitText(text, menuValueRoom(line.label));
        compose::drawText(valueRight - value.width, top + (rowHeight - heightOf(value.font)) / 2, value.text.c_str(),
                          line.selected ? white : lineInk, value.font);
    } else {
        for (size_t i = 0; i < line.cells.size() && i < 2; ++i)
            drawColumnCell(line.cells[i], columns[i], top, rowHeight);
    }
}

void drawField(const std::string& field, uint32_t tick, int top, int bottom) {
    compose::drawBox(fieldLeft, top, fieldRight, bottom, menuInk);
    compose::drawBox(fieldLeft + fieldBorder, top + fieldBorder, fieldRight - fieldBorder, bottom - fieldBorder, white);
    // Shown for ticks 0 to 19, hidden for 20 to 39.
    const bool cursorShown = (tick / blinkTicks) % 2 == 0;
    // The cursor is fitted together with the text so that its width is reserved, and the end is
    // kept so that the newest characters stay in view.
    const FittedText f = fitText(field + "_", fieldRight - fieldLeft - 2 * fieldPadding, true);
    std::string text = f.text;
    // The hidden cursor becomes a space only after fitting, so the font and any shortening stay
    // the same through the blink.
    if (!cursorShown && !text.empty()) text.back() = ' ';
    compose::drawText(fieldLeft + fieldPadding, (top + bottom - heightOf(f.font)) / 2, text.c_str(), lineInk, f.font);
}

void drawNotes(const std::string& detail, const std::string& message, int top) {
    // The empty check matters because wrapText returns one blank line for empty text, which would
    // use up one of the three note lines.
    std::vector<std::string> about = detail.empty() ? std::vector<std::string>{} : wrapText(detail, noteColumns);
    const std::vector<std::string> said = message.empty() ? std::vector<std::string>{} : wrapText(message, noteColumns);
    // The message matters most: when there is no room for both, the detail gives way.
    if (about.size() + said.size() > noteLines) about.clear();
    int y = top;
    for (const std::string& l : about) {
        compose::drawText(labelX, y, l.c_str(), detailInk, font20);
        y += noteGap;
    }
    for (size_t i = 0; i < said.size() && i < noteLines; ++i) {
        compose::drawText(labelX, y, said[i].c_str(), messageInk, font20);
        y += noteGap;
    }
}

}  // namespace

// Measures the label just as drawLine does, so the two must change together. A label 200 pixels
// wide leaves 760 - (44 + 200 + 20) = 496. The result can be negative when the label fills the
// line, and fitText then returns empty text.
int menuValueRoom(const std::string& label) {
    const FittedText l = fitText(label, valueRight - labelX);
    return valueRight - (labelX + l.width + labelGap);
}

// Tries the whole text in font40, then in font20, and only then shortens it in font20.
FittedText fitText(const std::string& text, int room, bool keepEnd) {
    for (const int font : {font40, font20}) {
        const int width = platform::textWidth(text.c_str(), font);
        if (width <= room) return {text, font, width};
    }
    std::string rest = text;
    while (!rest.empty()) {
        // One byte goes per pass, from the front when the end is to be kept. If characters are 20
        // pixels wide and the room is 100, "ABCDEFGH" ends as "ABC..", or as "..FGH" with keepEnd.
        rest.erase(keepEnd ? rest.begin() : rest.end() - 1);
        const std::string shortened = keepEnd ? ".." + rest : rest + "..";
        const int width = platform::textWidth(shortened.c_str(), font20);
        if (width <= room) return {shortened, font20, width};
    }
    // Reached when even the two dots are too wide, or when empty text meets a negative room.
    return {"", font20, 0};
}

void drawMenu(const MenuView& view, uint32_t tick) {
    drawBackdrop();
    drawTitle(view.title);
    drawColumnHeads(view.columnHeads);
    const bool fieldOverLines = view.editing && !view.lines.empty();
    const int top = fieldOverLines ? linesUnderField : view.columnHeads.empty() ? linesTop : linesTopUnderHeads;
    const int bottom = fieldOverLines ? linesUnderFieldBottom : linesBottom;
    // Guards the division by the number of rows below.
    if (!view.lines.empty()) {
        const int rows = static_cast<int>(view.lines.size());
        // Rows share the height within limits: without heads, 8 lines get 352 / 8 = 44 pixels
        // each, while 3 lines would get 117 and are held to 58.
        const int rowHeight = std::clamp((bottom - top) / rows, shortestRow, tallestRow);
        for (int i = 0; i < rows; ++i) drawLine(view.lines[static_cast<size_t>(i)], top + i * rowHeight, rowHeight);
    }
    if (fieldOverLines) {
        drawField(view.field, tick, raisedFieldTop, raisedFieldBottom);
    } else if (view.editing) {
        drawField(view.field, tick, fieldTop, fieldBottom);
    }
    drawNotes(view.detail, view.message, fieldOverLines ? notesUnderLines : view.editing ? notesUnderField : notesY);
    drawBandLines(view.hints, noticeColour);
}
