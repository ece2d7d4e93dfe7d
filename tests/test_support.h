// Small helpers shared by the tests: a temporary working directory and the
// paths of the built binary and the source tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Sets an environment variable (or, given null, unsets it) for the life of
// the object, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Creates a fresh temporary directory, makes it the working directory, and
// restores the old one (removing the directory) when it goes out of scope.
class ScopedWorkDir {
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};
// Runs a shell command in `workDir` with SDL's dummy audio driver and no input.
RunResult runCommand(const std::string& command, const std::filesystem::path& workDir);
// Runs the game binary with `args` (a shell-quoted string) in `workDir`.
RunResult runGame(const std::string& args, const std::filesystem::path& workDir);

std::filesystem::path sourceDir();
std::filesystem::path assetDir();

}  // namespace testsupport

namespace testsupport {

// Tiny fixture files made in code: an RGBA PNG (stored, uncompressed) and a
// 16-bit mono PCM WAV of a sine tone.
std::string makePng(int width, int height, const std::vector<uint32_t>& argb);
std::string makeWav(int milliseconds, int hz = 440);

}  // namespace testsupport
