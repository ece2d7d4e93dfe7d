// The game binary running beside a test: started with arguments in a
// folder, its stdout and stderr kept in files, waited for with a time
// limit, and killed if it is still running when the test is done.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class GameProcess {
public:
    // Starts HOLLOWDRAWN_BINARY with `args` in the game's asset folder.
    explicit GameProcess(const std::vector<std::string>& args);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits up to `ms` for the run to end; true when it has.
    bool wait(int ms);
    bool running();
    int exitCode() const { return exitCode_; }  // once ended: the code, or 128 + the signal
    void signal(int sig);
    std::string out() const;
    std::string err() const;
    // The last line on stderr that starts with `prefix`, or "".
    std::string errLine(const std::string& prefix) const;
    // Peak resident memory in KB, from /proc, while it runs.
    long peakMemoryKb() const;

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
    std::filesystem::path dir_;
};

// A UDP port on loopback that was free a moment ago.
uint16_t freeUdpPort();

// The number after `key=` or `key ` in a line of figures ("rtt_ms=17",
// "median 17.39"), or -1.
double figure(const std::string& line, const std::string& key);

}  // namespace testsupport
