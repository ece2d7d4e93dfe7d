// The process's exit codes, as scripted runs and their callers read them.
#pragma once

namespace exitcode {
constexpr int ok = 0;
constexpr int failed = 1;        // a file could not be written, or an online match was lost
constexpr int badArguments = 2;  // a malformed switch or an unwritable output path
constexpr int outOfStep = 3;     // the self-test or the other machine found the game out of step
constexpr int noPlatform = -1;   // no display or audio could be opened
}  // namespace exitcode
