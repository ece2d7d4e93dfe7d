/*
 * Stores replays as files in one folder and describes them for a menu. save() builds a name from
 * the match's local end time and mode, then writes the encoded bytes. list() reads each replay
 * file in full to date and label it, and prune() relies on that newest-first order to choose what
 * to remove. Files that cannot be read stay in the list, dated by their modification time.
 */
#include "replay/replay_shelf.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "base/files.h"
#include "base/os.h"

namespace replay {
namespace {

namespace fs = std::filesystem;
constexpr const char* extension = ".replay";

std::string localTime(int64_t date, const char* format) {
    const std::tm parts = os::localTime(date);
    // strftime returns 0 when the text does not fit, and the buffer then holds nothing usable, so
    // the result is empty.
    char text[32];
    return std::strftime(text, sizeof text, format, &parts) > 0 ? text : "";
}

const char* modeWord(Mode mode) {
    switch (mode) {
    case Mode::Versus: return "versus";
    case Mode::Computer: return "computer";
    case Mode::Online: return "online";
    }
    return "match";
}

int64_t fileTime(const fs::path& path) { return os::modifiedTime(path.string()); }

ShelfEntry describe(const fs::path& path) {
    ShelfEntry e;
    e.path = path.string();
    Replay r;
    std::string problem;
    e.playable = readFile(e.path, r, problem);
    e.date = e.playable ? r.header.date : fileTime(path);
    e.when = dateText(e.date);
    e.mode = e.playable ? modeText(r.header) : "DAMAGED";
    // `problem` starts with the path; the 2 also skips the separator after it. A message shorter
    // than that would make substr throw.
    e.result = e.playable ? resultText(r.header) : problem.substr(e.path.size() + 2);
    return e;
}

std::vector<fs::path> replayFiles(const std::string& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a folder that is missing or cannot be opened gives an empty list
    // instead of an exception.
    for (const fs::directory_entry& f : fs::directory_iterator(dir, ec)) {
        if (f.path().extension() == extension && f.is_regular_file(ec)) files.push_back(f.path());
    }
    return files;
}

}  // namespace

std::string folder() {
    const std::string base = os::userFolder("XDG_DATA_HOME", ".local/share");
    return base.empty() ? "" : (fs::path(base) / "hollowdrawn" / "replays").string();
}

std::string save(const std::string& dir, const Replay& r, std::string& problem) {
    const std::string stem = localTime(r.header.date, "%Y-%m-%d_%H-%M-%S") + "_" + modeWord(r.header.mode);
    fs::path path = fs::path(dir) / (stem + extension);
    std::error_code ec;
    // Two matches ending in the same second would share a name: the second versus match at
    // 21:07:09 gets "..._21-07-09_versus_2.replay".
    for (int n = 2; fs::exists(path, ec); ++n) path = fs::path(dir) / (stem + "_" + std::to_string(n) + extension);
    const std::vector<uint8_t> bytes = encode(r);
    std::string reason;
    if (!writeWholeFile(path.string(), std::string(bytes.begin(), bytes.end()), reason)) {
        problem = "hollowdrawn: replay: " + reason;
        return "";
    }
    return path.string();
}

std::vector<ShelfEntry> list(const std::string& dir) {
    std::vector<ShelfEntry> entries;
    for (const fs::path& f : replayFiles(dir)) entries.push_back(describe(f));
    std::sort(entries.begin(), entries.end(), [](const ShelfEntry& a, const ShelfEntry& b) {
        // For equal dates the greater path comes first; '_' sorts after '.', so "versus_2.replay"
        // precedes "versus.replay", the earlier save.
        return a.date != b.date ? a.date > b.date : a.path > b.path;
    });
    return entries;
}

void prune(const std::string& dir, int keep) {
    // Reading every file to date it is left for when some must go.
    if (replayFiles(dir).size() <= static_cast<size_t>(std::max(keep, 0))) return;
    const std::vector<ShelfEntry> entries = list(dir);
    std::error_code ec;
    // Entries from index `keep` on are the oldest: with 5 files and `keep` 3, indexes 3 and 4 go.
    // Unreadable files count too, and a negative `keep` acts as 0. A failed removal is ignored.
    for (size_t i = static_cast<size_t>(std::max(keep, 0)); i < entries.size(); ++i) fs::remove(entries[i].path, ec);
}

std::string dateText(int64_t date) { return localTime(date, "%Y-%m-%d %H:%M"); }

std::string modeText(const Header& h) {
    switch (h.mode) {
    case Mode::Versus: return "TWO PLAYERS";
    case Mode::Computer: {
        // A person's level is 0, so the larger of the two is the computer's, whichever side it
        // plays.
        const int level = std::max(h.levels[0], h.levels[1]);
        return "VS COMPUTER (LEVEL " + std::to_string(level) + ")";
    }
    case Mode::Online: return "ONLINE";
    }
    return "";
}

std::string resultText(const Header& h) {
    const std::string score = std::to_string(h.redWins) + "-" + std::to_string(h.blueWins);
    // Without a decided match the score names no winner: 3-2 gives "LEFT AT 3-2" after a return to
    // the title, else "UNFINISHED 3-2".
    if (!h.decided) return (h.ending == Ending::Title ? "LEFT AT " : "UNFINISHED ") + score;
    if (h.redWins == h.blueWins) return "DRAW " + score;
    return (h.redWins > h.blueWins ? "RED WINS " : "BLUE WINS ") + score;
}

}  // namespace replay
