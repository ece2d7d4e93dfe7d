// Whole files in and out: read at once, and written so that a crash leaves
// either the old file or the new one, never a part.
#pragma once

#include <string>

// The whole of `path`; false with `reason` (strerror's words, or "is a
// directory") when it cannot be read.
bool readWholeFile(const std::string& path, std::string& text, std::string& reason);

// Writes `bytes` to a new file beside `path`, flushes it to disk, renames it
// over `path` and flushes the folder. Makes the folder if needed. False with
// `reason` (what failed and why) when anything goes wrong; no new file is left then.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& reason);
