// Key scripts: "<frame> <KEY> down|up" a line, the format of --input and
// --record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct KeyEvent {
    uint32_t frame;
    uint8_t key;  // set-1 scan code
    bool down;
};

struct KeyScript {
    std::vector<KeyEvent> events;  // in file order, frames never decreasing
};

// Parses a whole script. On a bad line returns false with `error` set to
// "<line>: <reason>".
bool parseKeyScript(const std::string& text, KeyScript& script, std::string& error);

// The key's name in scripts: ESCAPE W A S D R UP DOWN LEFT RIGHT, else 0xNN.
std::string keyScriptName(uint8_t key);

// Replays a script frame by frame onto a 256-byte snapshot.
class KeyScriptPlayer {
public:
    explicit KeyScriptPlayer(const KeyScript* script) : script_(script) {}
    // Applies every change whose frame is `frame` (and any skipped earlier
    // ones), then ORs the script's keys into `keys`.
    void apply(uint32_t frame, uint8_t keys[256]);

private:
    const KeyScript* script_;
    size_t next_ = 0;
    uint8_t down_[256] = {};
};

// Writes every change of the snapshot as script lines.
class KeyScriptRecorder {
public:
    bool open(const std::string& path);
    void record(uint32_t frame, const uint8_t keys[256]);
    bool close();  // false when anything failed to reach the file
    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    uint8_t last_[256] = {};
};
