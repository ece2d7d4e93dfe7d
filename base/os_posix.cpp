/*
 * Implements the os functions on POSIX system calls. A signal handler does no more than set one
 * flag, which stopRequested() reports to whoever polls it. replaceFile() writes a temporary file
 * beside the target, syncs it and renames it over the target, removing it if a step before the
 * rename's success fails. The file queries turn a failed call into false, Unknown, 0 or an empty
 * list.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/os.h"

namespace os {
namespace {

// Written inside a signal handler, where volatile sig_atomic_t is a type the standard allows for
// that.
volatile std::sig_atomic_t stopping = 0;

void requestStop(int) { stopping = 1; }

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write() may take only part of the bytes, so done advances by what it reports; a call
        // interrupted before any byte went out is repeated from the same place.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void catchStopSignals() {
    // The zeroed flags leave out SA_RESTART, so a blocking call may return with EINTR after a
    // signal.
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool stopRequested() { return stopping != 0; }

bool replaceFile(const std::string& folder, const std::string& path, const std::string& bytes, std::string& reason) {
    namespace fs = std::filesystem;
    // In the target's own folder, so that rename() stays within one file system; mkstemp()
    // overwrites the six X's in place.
    std::string temp = (fs::path(folder) / ("." + fs::path(path).filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        reason = "cannot write in " + folder + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp() gives access to the owner alone, so 0644 lets others read the file. The && stops
    // at the first failure, whose errno is saved before close() can change it.
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        reason = path + ": " + std::strerror(written ? errno : savedErrno);
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        reason = path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool mayWriteIn(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

bool mayWrite(const std::string& path, std::string& reason) {
    if (::access(path.c_str(), W_OK) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

FileKind kindOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return FileKind::Unknown;
    if (S_ISREG(info.st_mode)) return FileKind::File;
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Other;
}

int64_t modifiedTime(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mtime) : 0;
}

// Entries come through unfiltered, "." and ".." included.
std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// A POSIX program has its terminal and its redirections already.
void useStartingConsole() {}

std::tm localTime(int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    ::localtime_r(&t, &parts);
    return parts;
}

std::string userFolder(const char* xdgVariable, const char* underHome) {
    const char* xdg = std::getenv(xdgVariable);
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return (std::filesystem::path(home) / underHome).string();
    return "";
}

}  // namespace os
