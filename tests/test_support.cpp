#include "tests/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

ScopedWorkDir::ScopedWorkDir() : old_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "hollowdrawn-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    dir_ = made;
    fs::current_path(dir_);
}

ScopedWorkDir::~ScopedWorkDir() {
    fs::current_path(old_);
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path().empty() ? fs::path(".") : path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

RunResult runGame(const std::string& args, const fs::path& workDir) {
    fs::path errFile = fs::temp_directory_path() / ("hollowdrawn-err-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(std::random_device{}()));
    std::string command = "cd '" + workDir.string() + "' && SDL_AUDIODRIVER=dummy '" HOLLOWDRAWN_BINARY "' " +
                          args + " 2>'" + errFile.string() + "' </dev/null";
    RunResult result{-1, {}, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = readFile(errFile);
    fs::remove(errFile);
    return result;
}

fs::path sourceDir() { return HOLLOWDRAWN_SOURCE_DIR; }
fs::path assetDir() { return sourceDir() / "assets"; }

}  // namespace testsupport
