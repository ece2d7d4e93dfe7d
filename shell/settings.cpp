#include "shell/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cpu/level.h"

namespace {

constexpr const char* cpuLevelKey = "cpu-level";
constexpr const char* onlineDelayKey = "online-delay";
constexpr int mostOnlineDelay = 6;
// Anything longer is no file this game wrote.
constexpr std::uintmax_t largestFile = 4096;

std::string describe(const std::string& path, const std::string& what) {
    return "hollowdrawn: settings: " + path + ": " + what + "; using the defaults";
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string settingsPath() {
    namespace fs = std::filesystem;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = fs::path(home) / ".config";
    } else {
        return "";
    }
    return (base / "hollowdrawn" / "settings").string();
}

Settings loadSettings(const std::string& path, std::string& problem) {
    namespace fs = std::filesystem;
    problem.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return {};
    if (!fs::is_regular_file(status)) {
        problem = describe(path, "not a regular file");
        return {};
    }
    if (const std::uintmax_t size = fs::file_size(path, ec); !ec && size > largestFile) {
        problem = describe(path, "too large for a settings file");
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = describe(path, std::strerror(errno));
        return {};
    }
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    if (text.find('\0') != std::string::npos) {
        problem = describe(path, "not a text file");
        return {};
    }

    Settings settings;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string content = trim(line);
        if (content.empty() || content[0] == '#') continue;
        const size_t eq = content.find('=');
        const std::string key = eq == std::string::npos ? "" : trim(content.substr(0, eq));
        if (key.empty()) {
            problem = describe(path, "line " + std::to_string(number) + " is not key=value");
            return {};
        }
        const std::string value = trim(content.substr(eq + 1));
        if (key == cpuLevelKey) {
            if (value.size() != 1 || value[0] < '0' + cpu::minLevel || value[0] > '0' + cpu::maxLevel) {
                problem = describe(path, "line " + std::to_string(number) + ": " + cpuLevelKey + " is not 1, 2 or 3");
                return {};
            }
            settings.cpuLevel = value[0] - '0';
        } else if (key == onlineDelayKey) {
            if (value != "auto" && (value.size() != 1 || value[0] < '1' || value[0] > '0' + mostOnlineDelay)) {
                problem = describe(path, "line " + std::to_string(number) + ": " + onlineDelayKey + " is not auto or 1 to 6");
                return {};
            }
            if (value != "auto") settings.onlineDelay = value[0] - '0';
        } else {
            settings.others.emplace_back(key, value);
        }
    }
    return settings;
}

bool saveSettings(const std::string& path, const Settings& settings, std::string& problem) {
    namespace fs = std::filesystem;
    problem.clear();
    const fs::path target(path);
    const fs::path folder = target.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        problem = "hollowdrawn: settings: cannot make " + folder.string() + ": " + ec.message();
        return false;
    }
    std::string text = "# HOLLOWDRAWN settings, rewritten by the game\n";
    if (settings.cpuLevel) text += std::string(cpuLevelKey) + "=" + std::to_string(*settings.cpuLevel) + "\n";
    if (settings.onlineDelay) text += std::string(onlineDelayKey) + "=" + std::to_string(*settings.onlineDelay) + "\n";
    for (const auto& [key, value] : settings.others) text += key + "=" + value + "\n";

    std::string temp = (folder / ".settings.XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        problem = "hollowdrawn: settings: cannot write in " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool written = ::fchmod(fd, 0644) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        problem = "hollowdrawn: settings: " + path + ": " + std::strerror(written ? errno : savedErrno);
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        problem = "hollowdrawn: settings: " + path + ": " + std::strerror(errno);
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
