// The real binary against damaged asset folders: each kind of file (and some
// whole folders), one at a time, missing, empty, cut short, full of noise, a
// directory, a dangling link or a link loop. Every time the game must reach
// the title, start a match, play a round opening with moves and shots, and
// exit 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::runCommand;
using testsupport::ScopedWorkDir;
using testsupport::writeFile;

namespace {

enum class Damage {
    Missing,
    Empty,
    Truncated,
    RandomBytes,
    NoisyBody,
    Directory,
    DanglingLink,
    LinkLoop,
    NamedPipe,
    EndlessDevice
};

struct DamageCase {
    Damage damage;
    const char* name;
    bool forFolders;
};

const DamageCase damages[] = {
    {Damage::Missing, "missing", true},
    {Damage::Empty, "empty", true},  // a folder with nothing in it
    {Damage::Truncated, "cut to a third", false},
    {Damage::RandomBytes, "random bytes", true},  // a folder: a file of noise in its place
    {Damage::NoisyBody, "header kept, body random", false},
    {Damage::Directory, "a directory", false},
    // Tests run as root, for whom no permission bit stops a read; a link to
    // nowhere and a link to itself (ELOOP) are what stays unreadable.
    {Damage::DanglingLink, "a dangling link", true},
    {Damage::LinkLoop, "a link loop", true},
    // Opening a pipe blocks until someone writes; a device never ends.
    {Damage::NamedPipe, "a named pipe", true},
    {Damage::EndlessDevice, "a link to /dev/urandom", true},
};

struct Target {
    const char* what;
    std::string path;  // relative to the asset folder
    bool folder;
};

void PrintTo(const Target& target, std::ostream* os) { *os << target.path; }

// A music track of the shipped pack with the given extension.
std::string shippedTrack(const char* extension) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(testsupport::assetDir() / "sound/bgm", ec)) {
        if (entry.path().extension() == extension) return "sound/bgm/" + entry.path().filename().string();
    }
    return "sound/bgm/none" + std::string(extension);
}

// The trace without its music lines: which track plays, if any, is the one
// thing a damaged pack may change.
std::string withoutMusic(const std::string& trace) {
    std::istringstream in(trace);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        if (line.find(" music ") == std::string::npos) kept += line + "\n";
    }
    return kept;
}

std::vector<Target> targets() {
    return {
        {"the first standing sprite", "image/chara/Stand0.png", false},
        {"a shot sprite", "image/chara/Shot2.png", false},
        {"the cartridge picture", "image/other/remain.png", false},
        {"the flag", "image/other/flag.png", false},
        {"the bullet", "image/other/bullet.png", false},
        {"the font", "font/FAMania/FAMania2.6.TTF", false},
        {"a voice", "sound/se/voice/fight.wav", false},
        {"an mp3 effect", "sound/se/attack/empty.mp3", false},
        {"the shot effect", "sound/se/attack/shot.wav", false},
        {"the start sound", "sound/se/select/decide.wav", false},
        {"an mp3 track", shippedTrack(".mp3"), false},
        {"an ogg track", shippedTrack(".ogg"), false},
        {"the sprite folder", "image/chara", true},
        {"the image folder", "image", true},
        {"the font folder", "font/FAMania", true},
        {"the voice folder", "sound/se/voice", true},
        {"the music folder", "sound/bgm", true},
        {"the sound folder", "sound", true},
    };
}

std::string noise(size_t count, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(gen());
    return bytes;
}

void damage(const fs::path& path, Damage how, bool folder, unsigned seed) {
    const std::string original = folder ? std::string() : readFile(path);
    fs::remove_all(path);
    switch (how) {
    case Damage::Missing: break;
    case Damage::Empty:
        if (folder) {
            fs::create_directory(path);
        } else {
            writeFile(path, "");
        }
        break;
    case Damage::Truncated: writeFile(path, original.substr(0, original.size() / 3)); break;
    case Damage::RandomBytes: writeFile(path, noise(folder ? 4096 : original.size(), seed)); break;
    case Damage::NoisyBody: {
        // Past the magic numbers, so that the decoders get to chew on it.
        const size_t keep = std::min<size_t>(original.size(), 48);
        writeFile(path, original.substr(0, keep) + noise(original.size() - keep, seed));
        break;
    }
    case Damage::Directory:
        fs::create_directories(path / "inside");
        writeFile(path / "inside" / "file", "x");
        break;
    case Damage::DanglingLink: fs::create_symlink("nowhere/at/all", path); break;
    case Damage::LinkLoop: fs::create_symlink(path.filename(), path); break;
    case Damage::NamedPipe: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
    case Damage::EndlessDevice: fs::create_symlink("/dev/urandom", path); break;
    }
}

// Start from the title, let the intro run, then both sides move and shoot:
// red steps and fires, blue steps, fires and feints, red takes cover and
// reloads.
const char* const roundOpening =
    "3 W down\n5 W up\n"
    "190 D down\n192 D up\n"
    "200 LEFT down\n202 LEFT up\n"
    "230 W down\n232 W up\n"
    "236 UP down\n238 UP up\n"
    "270 DOWN down\n272 DOWN up\n"
    "280 A down\n282 S down\n284 S up\n"
    "330 A up\n";
constexpr int openingFrames = 340;

class AssetDamage : public ::testing::TestWithParam<Target> {};

TEST_P(AssetDamage, GameReachesTheTitlePlaysARoundOpeningAndExitsZero) {
    const Target& target = GetParam();
    ScopedWorkDir dir;
    const fs::path pack = dir.path() / "assets";
    fs::copy(testsupport::assetDir(), pack, fs::copy_options::recursive);
    writeFile(dir.path() / "opening.keys", roundOpening);
    const fs::path victim = pack / target.path;
    ASSERT_TRUE(fs::exists(victim)) << target.path;
    if (!target.folder && victim.parent_path().filename() == "bgm") {
        // The damaged track alone in the folder, so that the match picks it.
        for (const auto& entry : fs::directory_iterator(victim.parent_path())) {
            if (entry.path() != victim) fs::remove(entry.path());
        }
    }
    const fs::path stash = dir.path() / "stash";
    fs::copy(victim, stash, fs::copy_options::recursive);

    const std::string command = "--headless --trace --seed 11 --frames " + std::to_string(openingFrames) + " --input " +
                                (dir.path() / "opening.keys").string();
    // A damaged file must not be able to hang the run either.
    auto runGame = [](const std::string& args, const fs::path& workDir) {
        return runCommand("timeout -k 5 60 '" HOLLOWDRAWN_BINARY "' " + args, workDir);
    };
    const auto intact = runGame(command, pack);
    ASSERT_EQ(intact.exitCode, 0) << intact.err;
    const std::string play = withoutMusic(intact.out);
    ASSERT_NE(play.find("3 scene battle\n"), std::string::npos) << play;
    ASSERT_NE(play.find(" phase Fight round 1 "), std::string::npos) << play;
    ASSERT_NE(play.find(" fire red cell 1 height 86 ammo 4\n"), std::string::npos) << play;
    ASSERT_NE(play.find(" fire blue cell 11 height 86 ammo 4\n"), std::string::npos) << play;
    ASSERT_NE(play.find(" action red Reload cell 1\n"), std::string::npos) << play;
    ASSERT_TRUE(play.ends_with(std::to_string(openingFrames - 1) + " exit 0\n")) << play;

    unsigned seed = 1;
    for (const DamageCase& d : damages) {
        if (target.folder && !d.forFolders) continue;
        SCOPED_TRACE(std::string(target.what) + " (" + target.path + "): " + d.name);
        damage(victim, d.damage, target.folder, seed++);
        auto run = runGame(command, pack);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The same play, frame for frame, as with the intact pack.
        EXPECT_EQ(withoutMusic(run.out), play);
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;

        fs::remove_all(victim);
        fs::copy(stash, victim, fs::copy_options::recursive);
    }
}

std::string caseName(const ::testing::TestParamInfo<Target>& info) {
    std::string name;
    for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachKindOfFile, AssetDamage, ::testing::ValuesIn(targets()), caseName);

}  // namespace
