// The settings of this run: read from the file at start-up in a run with a
// window, changed from the menu (and the computer's level on the title), and
// written back whole at each change. A headless run keeps the defaults and
// never reads or writes the file, so the same keys give the same match
// anywhere.
#pragma once

#include <string>

#include "settings/key_bindings.h"
#include "settings/settings.h"

class SettingsStore {
public:
    // The defaults, tied to no file.
    SettingsStore() = default;
    // Reads `path` (an empty path: none); what was wrong with it is told by
    // resolveKeys.
    explicit SettingsStore(std::string path);

    // Turns the key names read into keys, in the keyboard's layout (so once
    // the window is open), and tells in one line on stderr whatever was wrong
    // with the file. A name no key has keeps that control's default key;
    // bindings that clash all keep their defaults.
    void resolveKeys();

    bool remembers() const { return !path_.empty(); }
    const Settings& values() const { return values_; }
    Settings& values() { return values_; }
    const KeyBindings& keys() const { return keys_; }
    // New bindings, named as the keyboard names their keys; saved at once.
    void setKeys(const KeyBindings& keys);

    // Writes the whole file now, if the store has one; the first failure is
    // told on stderr, the later ones not again.
    void save();

private:
    std::string path_;
    Settings values_;
    KeyBindings keys_;
    SettingsReport report_;
    bool saveFailed_ = false;
};
