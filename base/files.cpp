/*
 * Reads go through a stream and writes are handed to os::replaceFile(), both reporting failure as
 * false plus a reason.
 */
#include "base/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/os.h"

bool readWholeFile(const std::string& path, std::string& text, std::string& reason) {
    std::error_code ec;
    // Checked first because POSIX lets a directory be opened for reading, so the stream alone
    // might not refuse it.
    if (std::filesystem::is_directory(path, ec)) {
        reason = "is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = std::strerror(errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& reason) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // A bare name such as "a.cfg" has no parent path, so "." stands in for the folder to make and
    // write in.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        reason = "cannot make " + folder.string() + ": " + ec.message();
        return false;
    }
    return os::replaceFile(folder.string(), path, bytes, reason);
}
