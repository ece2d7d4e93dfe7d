/*
 * Does the shell's file work with POSIX calls. replaceFile() fills a temporary file beside the
 * target and renames it into place only once the bytes are written, flushed and closed. The other
 * functions stand alone and answer from the environment, the time zone and the access rights.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell/files.h"
#include "shell/system_files.h"

namespace {

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than offered: if 4 of 10 go out, done becomes 4 and the
        // next call offers the other 6.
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

bool replaceFile(const std::filesystem::path& folder, const std::string& path, const std::string& bytes,
                 std::string& reason) {
    const std::filesystem::path target(path);
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp() writes the name it chose over the X's, so temp names the real file from here on.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        reason = "cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp() creates the file for its owner alone; the mode is widened before the rename makes
    // it visible under its final name.
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close() may overwrite errno, so the code of an earlier failure is kept first.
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

std::string userFolder(const char* xdgVariable, const char* underHome) {
    const char* xdg = std::getenv(xdgVariable);
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return (std::filesystem::path(home) / underHome).string();
    return "";
}

std::tm localCalendar(std::time_t t) {
    std::tm parts{};
    localtime_r(&t, &parts);
    return parts;
}

bool mayWriteIn(const std::filesystem::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

bool mayWrite(const std::filesystem::path& file) { return ::access(file.c_str(), W_OK) == 0; }
