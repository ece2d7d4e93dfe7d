/*
 * Ties the run's settings and key bindings to the file. The constructor loads the values, but of
 * the keys just their names; `resolveKeys` turns those into `keys_`, which holds the defaults
 * until then. The report from loading waits for that call too, so that problems with the file and
 * with the key names come out in one line.
 */
#include "settings/settings_store.h"

#include <cstdio>
#include <utility>

#include "platform/platform.h"

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {
    if (!path_.empty()) values_ = loadSettings(path_, report_);
}

void SettingsStore::resolveKeys() {
    KeyBindings read;
    for (int side = 0; side < 2; ++side) {
        for (int n = 0; n < controlCount; ++n) {
            const std::string& name = values_.keyNames[side][n];
            if (name.empty()) continue;
            const int key = platform::keyByName(name);
            if (key == 0) {
                report_.problems.push_back(bindingName(side, static_cast<Control>(n)) + ": no key is called '" + name +
                                           "'");
                continue;
            }
            read.keys[side][n] = key;
        }
    }
    std::string why;
    if (read.valid(why)) {
        keys_ = read;
    } else {
        report_.problems.push_back(why + " (all eight keys)");
        keys_ = KeyBindings{};
    }
    if (!report_.empty()) std::fprintf(stderr, "%s\n", report_.line().c_str());
    // Emptied so that another call does not tell the same problems again.
    report_ = SettingsReport{};
}

void SettingsStore::setKeys(const KeyBindings& keys) {
    keys_ = keys;
    for (int side = 0; side < 2; ++side) {
        // The names of all eight keys are stored, those still on their defaults too.
        for (int n = 0; n < controlCount; ++n) values_.keyNames[side][n] = platform::keyName(keys.keys[side][n]);
    }
    save();
}

void SettingsStore::save() {
    if (path_.empty()) return;
    std::string problem;
    if (!saveSettings(path_, values_, problem) && !saveFailed_) {
        saveFailed_ = true;
        std::fprintf(stderr, "%s\n", problem.c_str());
    }
}
