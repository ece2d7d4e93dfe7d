// The folder of saved matches: where it is, how a new replay is named and
// written, which are kept, and the list a menu shows, newest first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace replay {

// $XDG_DATA_HOME/hollowdrawn/replays, else ~/.local/share/hollowdrawn/replays;
// empty when neither is known.
std::string folder();

// Writes `replay` whole into `dir` (made if missing) as
// "<local date and time>_<mode>.replay", "..._2.replay" when that is taken.
// Returns the path, or empty with `problem` set to one line.
std::string save(const std::string& dir, const Replay& replay, std::string& problem);

struct ShelfEntry {
    std::string path;
    int64_t date = 0;  // the match's end, or the file's time when it does not read
    bool playable = false;
    // As a menu shows them: "2025-03-04 21:07", "VS COMPUTER (LEVEL 2)",
    // "RED WINS 5-3"; for a file that does not read, the mode is "DAMAGED"
    // and the result says what is wrong.
    std::string when, mode, result;
};

// Every "*.replay" file in `dir`, newest first (by date, then by name).
std::vector<ShelfEntry> list(const std::string& dir);
// Removes all but the newest `keep` of them.
void prune(const std::string& dir, int keep);

std::string dateText(int64_t date);  // local time
std::string modeText(const Header& header);
std::string resultText(const Header& header);

}  // namespace replay
