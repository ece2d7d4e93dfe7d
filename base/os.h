// The operating system's calls, behind one small header: the rest of the
// game uses these and the C++ library only. os_posix.cpp is the POSIX side,
// os_windows.cpp the Windows one.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace os {

// The program's console, called first thing in main(). On Windows the game
// is a windowed program, so that a double click opens no console window;
// started from a console, or with its output redirected, it writes there as
// a console program would. Nothing to do on POSIX.
void useStartingConsole();

// A run without a window ends in order on SIGINT or SIGTERM, as a window
// does when it is closed (SDL turns those into a quit only where it has
// video): an online match still says goodbye.
void catchStopSignals();
bool stopRequested();

// Writes `bytes` to a new file in `folder` (which exists), flushes it to
// disk, renames it over `path` and flushes the folder. False with `reason`
// (what failed and why) when anything goes wrong; no new file is left then.
bool replaceFile(const std::string& folder, const std::string& path, const std::string& bytes, std::string& reason);

// Whether this process may make files in `folder`.
bool mayWriteIn(const std::string& folder);
// Whether it may write the existing file `path`; false with `reason`.
bool mayWrite(const std::string& path, std::string& reason);

enum class FileKind { Unknown, File, Folder, Other };
// What `path` is, following links; Unknown when it cannot be looked at.
FileKind kindOf(const std::string& path);
// When the file was last changed, in seconds since 1970; 0 when unknown.
int64_t modifiedTime(const std::string& path);
// The names in `folder` in the order the system lists them; none when it
// cannot be read.
std::vector<std::string> folderNames(const std::string& folder);

// `seconds` since 1970 in the local time zone.
std::tm localTime(int64_t seconds);

// Where the user's own files of a kind go. On POSIX the folder an XDG
// variable names ($XDG_CONFIG_HOME, $XDG_DATA_HOME), else `underHome` in the
// home folder when the variable is unset, empty or not an absolute path. On
// Windows %APPDATA% for both kinds, as Windows games keep them. Empty when
// none is known.
std::string userFolder(const char* xdgVariable, const char* underHome);

}  // namespace os
