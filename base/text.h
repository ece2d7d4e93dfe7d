// Small text helpers shared by every part of the game.
#pragma once

#include <string>

// Whether `text` is longer than `suffix` and ends with it, ASCII letters in
// either case ("TRACK.OGG" ends with ".ogg").
bool endsWithIgnoringCase(const std::string& text, const std::string& suffix);
