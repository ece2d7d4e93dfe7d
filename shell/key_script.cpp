/*
 * Turns key script text into events, plays them back onto key snapshots and writes snapshots out
 * as the same text. parseKeyScript accepts events only in frame order, which lets KeyScriptPlayer
 * walk them once with a single index. The recorder writes only differences from the last snapshot
 * it saw, and takes its key names from the table the parser reads, so a recording can be parsed
 * again.
 */
#include "shell/key_script.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <string_view>

#include "base/numbers.h"
#include "frame/keys.h"

namespace {

struct NamedKey {
    const char* name;
    uint8_t code;
};

constexpr std::array<NamedKey, 10> namedKeys{{
    {"ESCAPE", scan::Escape},
    {"W", scan::W},
    {"A", scan::A},
    {"S", scan::S},
    {"D", scan::D},
    {"R", scan::R},
    {"UP", scan::Up},
    {"DOWN", scan::Down},
    {"LEFT", scan::Left},
    {"RIGHT", scan::Right},
}};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parseKey(const std::string& word, uint8_t& key) {
    for (const NamedKey& named : namedKeys) {
        if (word == named.name) {
            key = named.code;
            return true;
        }
    }
    // Allows one or two hex digits after 0x, so the value can't exceed 255 and the cast loses
    // nothing: 0x1F gives 1 * 16 + 15 = 31.
    if (word.size() < 3 || word.size() > 4 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return false;
    int value = 0;
    for (size_t i = 2; i < word.size(); ++i) {
        int digit = hexDigit(word[i]);
        if (digit < 0) return false;
        value = value * 16 + digit;
    }
    key = static_cast<uint8_t>(value);
    return true;
}

}  // namespace

// On failure, script keeps the events read before the bad line.
bool parseKeyScript(const std::string& text, KeyScript& script, std::string& error) {
    script.events.clear();
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    uint32_t lastFrame = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines are skipped below but still counted, so the number in an error
        // matches the file.
        ++lineNumber;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string word; fields >> word;) words.push_back(word);
        if (words.empty()) continue;

        auto fail = [&](const std::string& reason) {
            error = std::to_string(lineNumber) + ": " + reason;
            return false;
        };
        if (words.size() != 3) return fail("expected '<frame> <KEY> down|up'");
        KeyEvent event{};
        if (!parseU32(words[0], event.frame)) return fail("bad frame number '" + words[0] + "'");
        if (!parseKey(words[1], event.key)) return fail("unknown key '" + words[1] + "'");
        if (words[2] == "down") {
            event.down = true;
        } else if (words[2] != "up") {
            return fail("expected 'down' or 'up', not '" + words[2] + "'");
        }
        // Equal frames are allowed, so several keys can change in one frame.
        if (!script.events.empty() && event.frame < lastFrame) {
            return fail("frame " + words[0] + " comes after frame " + std::to_string(lastFrame));
        }
        lastFrame = event.frame;
        script.events.push_back(event);
    }
    return true;
}

std::string keyScriptName(uint8_t key) {
    for (const NamedKey& named : namedKeys) {
        if (named.code == key) return named.name;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", key);
    return hex;
}

void KeyScriptPlayer::apply(uint32_t frame, uint8_t keys[256]) {
    if (script_ != nullptr) {
        const std::vector<KeyEvent>& events = script_->events;
        while (next_ < events.size() && events[next_].frame <= frame) {
            down_[events[next_].key] = events[next_].down ? 1 : 0;
            ++next_;
        }
    }
    // down_ lasts between calls, so a key stays down until its up event; ORing means a script can
    // press a key but not release one the person holds.
    for (int k = 0; k < 256; ++k) keys[k] |= down_[k];
}

bool KeyScriptRecorder::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

void KeyScriptRecorder::record(uint32_t frame, const uint8_t keys[256]) {
    // last_ starts all zero, so keys already down in the first recorded snapshot are written as
    // down.
    if (file_ == nullptr || std::memcmp(keys, last_, 256) == 0) return;
    for (int k = 0; k < 256; ++k) {
        if (keys[k] == last_[k]) continue;
        if (std::fprintf(file_, "%u %s %s\n", frame, keyScriptName(static_cast<uint8_t>(k)).c_str(),
                         keys[k] != 0 ? "down" : "up") < 0) {
            failed_ = true;
        }
    }
    std::memcpy(last_, keys, 256);
}

bool KeyScriptRecorder::close() {
    if (file_ == nullptr) return !failed_;
    // fprintf may only fill a buffer, so a full disk can first show in fflush or fclose. Clearing
    // file_ afterwards lets a second close return the same result.
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}
