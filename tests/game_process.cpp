/*
 * Starts the game binary as a child process with its output sent to files in a fresh temporary
 * directory, so a test can read what it printed while it runs or after it ends. The child's end is
 * noticed only through running(), which reaps it and stores the exit code; wait(), signal() and
 * the destructor all go through it. Two free helpers pick a UDP port and read numbers out of
 * printed lines.
 */
#include "tests/game_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/test_support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testsupport {

GameProcess::GameProcess(const std::vector<std::string>& args) {
    std::string pattern = (fs::temp_directory_path() / "hollowdrawn-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    std::vector<std::string> all{HOLLOWDRAWN_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, so that vector must be complete before the
    // first one is taken.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, assetDir().c_str());
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

GameProcess::~GameProcess() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        // Reaps the killed child before its directory is removed.
        wait(10000);
    }
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
}

// Once the child is reaped its code is kept and waitpid is not called again. A death by signal is
// stored as 128 plus the signal, so SIGKILL (9) gives 137.
bool GameProcess::running() {
    if (pid_ <= 0 || exitCode_ >= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

bool GameProcess::wait(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (running()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // False here means that no process was started, not that time ran out.
    return pid_ > 0;
}

void GameProcess::signal(int sig) {
    if (running()) ::kill(pid_, sig);
}

std::string GameProcess::out() const { return readFile(dir_ / "out"); }
std::string GameProcess::err() const { return readFile(dir_ / "err"); }

// The last matching line wins; empty if none matches.
std::string GameProcess::errLine(const std::string& prefix) const {
    std::istringstream lines(err());
    std::string line, found;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) == 0) found = line;
    }
    return found;
}

long GameProcess::peakMemoryKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Binding to port 0 lets the kernel choose; returns 0 on failure.
uint16_t freeUdpPort() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0) {
        port = ntohs(a.sin_port);
    }
    close(s);
    return port;
}

// The key must open the line or follow a space: for "ms", "rms=3 ms=5" gives 5. Returns -1 when
// absent.
double figure(const std::string& line, const std::string& key) {
    for (const char* joint : {"=", " "}) {
        const std::string head = key + joint;
        size_t at = line.find(head);
        while (at != std::string::npos && at > 0 && line[at - 1] != ' ') at = line.find(head, at + 1);
        if (at != std::string::npos) return std::atof(line.c_str() + at + head.size());
    }
    return -1;
}

}  // namespace testsupport
