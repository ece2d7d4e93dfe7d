/*
 * Does the shell's file work with Win32 calls. replaceFile() writes and flushes a temporary file
 * in the target's folder, closes it and moves it over the target, deleting it if the write or the
 * move fails. The other functions stand alone and keep no state between calls.
 */
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "shell/files.h"
#include "shell/system_files.h"

namespace {

std::string lastError() { return std::system_category().message(static_cast<int>(GetLastError())); }

bool writeAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile() takes a 32-bit count, so the bytes go in pieces of at most 1 GiB: 2.5 GiB
        // needs at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return false;
        done += written;
    }
    return true;
}

}  // namespace

bool replaceFile(const std::filesystem::path& folder, const std::string& path, const std::string& bytes,
                 std::string& reason) {
    const std::filesystem::path target(path);
    // Appended piece by piece: GCC 12 warns wrongly about "." + string.
    std::string name(1, '.');
    name += target.filename().string();
    name += '.';
    // The process id keeps two running copies from writing to the same temporary file.
    name += std::to_string(GetCurrentProcessId());
    name += ".new";
    const std::filesystem::path temp = folder / name;
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = "cannot write in " + folder.string() + ": " + lastError();
        return false;
    }
    const bool written = writeAll(file, bytes) && FlushFileBuffers(file);
    // The text is fetched before CloseHandle() and DeleteFileW(), which may replace the last
    // error.
    const std::string why = written ? "" : lastError();
    // The file was opened without sharing, so the delete or move below would fail while this
    // handle is open.
    CloseHandle(file);
    if (!written) {
        DeleteFileW(temp.c_str());
        reason = path + ": " + why;
        return false;
    }
    // Write-through: the rename is on the disk when this returns.
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        reason = path + ": " + lastError();
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

// Both arguments go unused: the answer is APPDATA, or empty when that is unset or empty.
std::string userFolder(const char* /*xdgVariable*/, const char* /*underHome*/) {
    const char* appData = std::getenv("APPDATA");
    return appData != nullptr && appData[0] != '\0' ? appData : "";
}

std::tm localCalendar(std::time_t t) {
    std::tm parts{};
    // localtime_s() takes the result first, the reverse of localtime_r().
    localtime_s(&parts, &t);
    return parts;
}

bool mayWriteIn(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool mayWrite(const std::filesystem::path& file) { return _waccess(file.c_str(), 2) == 0; }
