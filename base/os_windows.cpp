/*
 * Implements the os functions on the Win32 API and std::filesystem. A console handler sets the
 * atomic flag that stopRequested() reads. replaceFile() writes and flushes a temporary file beside
 * the target, then moves it over the target, deleting it if a step fails. lastError() describes
 * the calling thread's latest error code, so callers fetch the text before any cleanup call can
 * replace that code.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/os.h"

namespace os {
namespace {

namespace fs = std::filesystem;

// Windows runs the console handler on a thread of its own, so the flag is atomic.
std::atomic<bool> stopping{false};

// Ctrl+C, Ctrl+Break and closing the console window: the game ends its
// frame and leaves as it does on a signal elsewhere.
BOOL WINAPI requestStop(DWORD event) {
    // FALSE passes other events, such as logoff and shutdown, on to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    stopping = true;
    return TRUE;
}

bool usableHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    // GetStdHandle() gives null when the process has no such handle and INVALID_HANDLE_VALUE when
    // the call fails, so both are ruled out before GetFileType() is asked.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

std::string lastError() { return std::system_category().message(static_cast<int>(GetLastError())); }

bool writeAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile() counts in 32 bits, so large contents go out in pieces of at most 1 GiB: 2.5
        // GiB takes writes of 1, 1 and 0.5 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return false;
        done += written;
    }
    return true;
}

}  // namespace

void useStartingConsole() {
    // Redirected output (a file, a pipe) comes as handles and is kept; only
    // what has none goes to the console the game was started from, if any.
    const bool out = usableHandle(STD_OUTPUT_HANDLE), err = usableHandle(STD_ERROR_HANDLE);
    if ((!out || !err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!out) std::freopen("CONOUT$", "w", stdout);
        if (!err) std::freopen("CONOUT$", "w", stderr);
    }
    // Lines end in \n alone, as on Linux, so traces compare byte for byte.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void catchStopSignals() { SetConsoleCtrlHandler(requestStop, TRUE); }

bool stopRequested() { return stopping; }

bool replaceFile(const std::string& folder, const std::string& path, const std::string& bytes, std::string& reason) {
    // Appended piece by piece: GCC 12 warns wrongly about "." + string.
    std::string name(1, '.');
    // For process 1234 and "a.cfg" the name becomes ".a.cfg.1234.new"; the process id keeps two
    // running copies of the program from sharing a temporary file.
    name += fs::path(path).filename().string();
    name += '.';
    name += std::to_string(GetCurrentProcessId());
    name += ".new";
    const fs::path temp = fs::path(folder) / name;
    // Share mode 0 keeps others from opening the file while it is written; CREATE_ALWAYS empties
    // one left by an earlier process with the same id.
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = "cannot write in " + folder + ": " + lastError();
        return false;
    }
    const bool written = writeAll(file, bytes) && FlushFileBuffers(file);
    // The text is taken before CloseHandle() can change the code, and the handle is closed before
    // the delete or move, which its share mode of 0 would block.
    const std::string why = written ? "" : lastError();
    CloseHandle(file);
    if (!written) {
        DeleteFileW(temp.c_str());
        reason = path + ": " + why;
        return false;
    }
    // Write-through: the rename is on the disk when this returns.
    if (!MoveFileExW(temp.c_str(), fs::path(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = path + ": " + lastError();
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool mayWriteIn(const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(fs::path(folder).c_str());
    // INVALID_FILE_ATTRIBUTES has all its bits set, so it is ruled out before single bits are
    // tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool mayWrite(const std::string& path, std::string& reason) {
    const DWORD attributes = GetFileAttributesW(fs::path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        reason = lastError();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        reason = "the file is read-only";
        return false;
    }
    return true;
}

FileKind kindOf(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return FileKind::Unknown;
    if (fs::is_regular_file(status)) return FileKind::File;
    return fs::is_directory(status) ? FileKind::Folder : FileKind::Other;
}

int64_t modifiedTime(const std::string& path) {
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(path, ec);
    if (ec) return 0;
    // file_clock may count from an epoch of its own, so the time is converted to the system
    // clock's, 1970, before it is cut to seconds.
    const auto sinceEpoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
}

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overloads keep an unreadable folder from throwing; an error midway ends the
    // loop with the names gathered so far. The iterator itself leaves out "." and "..".
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

std::tm localTime(int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    localtime_s(&parts, &t);
    return parts;
}

std::string userFolder(const char* /*xdgVariable*/, const char* /*underHome*/) {
    const char* appData = std::getenv("APPDATA");
    return appData != nullptr && appData[0] != '\0' ? appData : "";
}

}  // namespace os
