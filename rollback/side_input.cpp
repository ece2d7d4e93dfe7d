/*
 * Converts held keys to one byte of control bits and back: the local player's bits merge both key
 * sets, while red's and blue's bytes land on separate rows of keyMap.
 */
#include "rollback/side_input.h"

#include "fighter/controls.h"

namespace {

// Indexed by control number, so its order must match the columns of keyMap.
constexpr SideInput controlBits[controlCount] = {sideinput::Forward, sideinput::Back, sideinput::Shoot,
                                                 sideinput::Special};

}  // namespace

SideInput localInputFrom(const KeySnapshot& keys) {
    SideInput input = 0;
    for (int c = 0; c < controlCount; ++c) {
        if (keys[keyMap[0][c]] != 0 || keys[keyMap[1][c]] != 0) input |= controlBits[c];
    }
    if (keys[scan::R] != 0) input |= sideinput::Return;
    return input;
}

KeySnapshot snapshotFrom(SideInput red, SideInput blue) {
    KeySnapshot keys{};
    const SideInput sides[2] = {red, blue};
    for (int side = 0; side < 2; ++side) {
        for (int c = 0; c < controlCount; ++c) {
            if ((sides[side] & controlBits[c]) != 0) keys[keyMap[side][c]] = 1;
        }
    }
    if (((red | blue) & sideinput::Return) != 0) keys[scan::R] = 1;
    return keys;
}
