/*
 * Lets a test run the game's binary in a directory of its own and feed it files built from code.
 * ScopedEnv and ScopedWorkDir change state of the whole process, so nested guards have to be
 * undone in reverse order, as scopes do. runGame puts the binary's path before the arguments and
 * leaves the rest to runCommand, which collects stdout through a pipe and stderr through a file.
 * The image and sound makers return bytes, which writeFile can store unchanged.
 */
#include "tests/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

// The old value is copied before setenv runs, because the pointer from getenv may stop being valid
// once the environment changes. Only the pointer to the name is kept, so the name has to outlive
// the object.
ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    // An empty optional means the variable was not set at all; one that was set to an empty string
    // is set back to empty.
    if (old_) {
        setenv(name_, old_->c_str(), 1);
    } else {
        unsetenv(name_);
    }
}

ScopedWorkDir::ScopedWorkDir() : old_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "hollowdrawn-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    dir_ = made;
    fs::current_path(dir_);
}

ScopedWorkDir::~ScopedWorkDir() {
    fs::current_path(old_);
    std::error_code ignored;
    // Deleting entries needs write and search rights on their directory, so a test that took them
    // from the top directory gets them put back here.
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
    return runCommand("'" HOLLOWDRAWN_BINARY "' " + args, workDir);
}

RunResult runCommand(const std::string& gameCommand, const fs::path& workDir) {
    fs::path errFile = fs::temp_directory_path() /
                       ("hollowdrawn-err-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
    // The pipe carries stdout alone, so stderr goes to a file of its own. The paths stand in
    // single quotes and must hold none themselves.
    std::string command = "cd '" + workDir.string() + "' && SDL_AUDIODRIVER=dummy " + gameCommand + " 2>'" +
                          errFile.string() + "' </dev/null";
    RunResult result{-1, {}, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    int status = pclose(pipe);
    // A signal is reported the way shells do it: signal 6 gives 134.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.err = readFile(errFile);
    fs::remove(errFile);
    return result;
}

fs::path sourceDir() { return HOLLOWDRAWN_SOURCE_DIR; }
fs::path assetDir() { return sourceDir() / "assets"; }

}  // namespace testsupport

namespace testsupport {

namespace {

void put32be(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void putLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        // The subtraction gives all ones for an odd crc and zero for an even one, which applies
        // the polynomial without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the body alone, while the checksum covers type and body.
void chunk(std::string& png, const char* type, const std::string& body) {
    put32be(png, static_cast<uint32_t>(body.size()));
    std::string typed = std::string(type, 4) + body;
    png += typed;
    put32be(png, crc32(typed));
}

}  // namespace

// Needs at least width * height pixels, row by row. A pixel 0x80FF0000 is stored as FF 00 00 80,
// since PNG puts alpha last.
std::string makePng(int width, int height, const std::vector<uint32_t>& argb) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');  // no filter
        for (int x = 0; x < width; ++x) {
            uint32_t p = argb[static_cast<size_t>(y * width + x)];
            raw.push_back(static_cast<char>((p >> 16) & 0xFF));
            raw.push_back(static_cast<char>((p >> 8) & 0xFF));
            raw.push_back(static_cast<char>(p & 0xFF));
            raw.push_back(static_cast<char>((p >> 24) & 0xFF));
        }
    }
    // zlib stream of stored deflate blocks
    std::string z = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    size_t pos = 0;
    // A stored block's length has 16 bits, so longer data is split: 70000 bytes become 65535 and
    // 4465.
    do {
        size_t len = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + len == raw.size();
        z.push_back(last ? '\x01' : '\x00');
        putLe(z, static_cast<uint32_t>(len), 2);
        putLe(z, static_cast<uint32_t>(~len & 0xFFFF), 2);
        z.append(raw, pos, len);
        pos += len;
    } while (pos < raw.size());
    put32be(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put32be(header, static_cast<uint32_t>(width));
    put32be(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

std::string makeWav(int milliseconds, int hz) {
    const uint32_t rate = 22050;
    // 100 ms give 2205 samples, so 4410 bytes of data and a RIFF size of 4446, which leaves out
    // the first 8 bytes of the file. The product has 32 bits and would wrap above 194783 ms.
    const uint32_t samples = rate * static_cast<uint32_t>(milliseconds) / 1000;
    std::string wav = "RIFF";
    putLe(wav, 36 + samples * 2, 4);
    wav += "WAVEfmt ";
    putLe(wav, 16, 4);
    putLe(wav, 1, 2);  // PCM
    putLe(wav, 1, 2);  // mono
    putLe(wav, rate, 4);
    putLe(wav, rate * 2, 4);
    putLe(wav, 2, 2);
    putLe(wav, 16, 2);
    wav += "data";
    putLe(wav, samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i) {
        double v = std::sin(2.0 * 3.14159265358979 * hz * i / rate) * 12000.0;
        putLe(wav, static_cast<uint32_t>(static_cast<int16_t>(v)) & 0xFFFF, 2);
    }
    return wav;
}

}  // namespace testsupport
