// What a frame shows: the title screen, or the battle over the same backdrop.
// Drawing reads the game and never changes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/state.h"

void drawBackdrop();
void drawTitle(uint32_t frameCount);
// One line of small text centred under the title (who the computer plays).
void drawTitleCaption(const std::string& text);
// A host's room code, large above the title, for the other player to type.
void drawRoomCode(const std::string& code);
// Where a waiting host can be reached from outside (its router's public
// address), under the room code's place.
void drawReachableAt(const std::string& address);
// `scene` and `frameCount` are the ones the frame began with: the frame that
// starts a match still shows the title, the one that ends it the battle.
void drawFrame(const GameState& game, Scene scene, uint32_t frameCount);

// Up to two lines of small text in the black band under the stage, where
// nothing of the game is drawn; longer text wraps at spaces.
constexpr uint32_t noticeColour = 0xC0C0C0;
constexpr uint32_t warningColour = 0xFFD040;
void drawBandLines(const std::vector<std::string>& lines, uint32_t colour);
// Breaks text into lines of at most `columns` characters, at spaces where it
// can.
std::vector<std::string> wrapText(const std::string& text, size_t columns);
