// The system's side of the shell's file work: one source file a system.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

// Writes `bytes` to a new file in `folder`, flushes it to disk and renames it
// over `path` (which is in `folder`), so that a crash leaves either the old
// file or the new one. False with `reason` when anything fails; no new file
// is left then.
bool replaceFile(const std::filesystem::path& folder, const std::string& path, const std::string& bytes,
                 std::string& reason);

// `t` in the local time zone.
std::tm localCalendar(std::time_t t);

// Whether this process may make files in `folder`, and write over `file`.
bool mayWriteIn(const std::filesystem::path& folder);
bool mayWrite(const std::filesystem::path& file);
