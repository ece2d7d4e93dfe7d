// libFuzzer target for the reader of replay files, which come from disk and
// may come from anyone. A first byte of 0 hands the rest to the reader as it
// is; any other first byte seals the rest first (its length field and its
// checksum made right), so that mutations reach past the checksum into the
// header, the state and the controls.
//
// Beyond "never crashes", it checks what the reader promises: an accepted
// replay starts on the title with at least one frame and only known keys,
// writes back to a file that reads the same, and plays to its end through
// the rules, with a jump landing where playing through landed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/checksum.h"
#include "replay/replay_file.h"
#include "replay/replay_player.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// The magic (8 bytes), the format (2) and the whole length (4) come first.
constexpr size_t lengthEnd = 14;

std::vector<uint8_t> sealed(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= lengthEnd) replay::seal(bytes);
    return bytes;
}

// Long replays are only read: playing millions of frames is not what a
// fuzzing run is for.
constexpr size_t mostFramesPlayed = 3000;

void play(const replay::Replay& r) {
    ReplayPlayer player(r);
    std::vector<uint64_t> sums{checksum(player.game())};
    Effects effects;
    while (!player.atEnd()) {
        player.step(effects);
        sums.push_back(checksum(player.game()));
    }
    for (uint32_t target : {player.length() / 2, 0u, player.length()}) {
        player.seek(target);
        if (checksum(player.game()) != sums[target]) broken("a jump lands elsewhere than playing through");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t> bytes =
        data[0] == 0 ? std::vector<uint8_t>(data + 1, data + size) : sealed(data + 1, size - 1);
    replay::Replay r;
    std::string problem;
    if (!replay::decode(bytes.data(), bytes.size(), r, problem)) {
        if (problem.empty()) broken("refused without saying why");
        return 0;
    }
    if (r.frames.empty() || r.frames.size() > replay::maxFrames) broken("accepted a frame count out of range");
    if (r.start.scene != Scene::Title) broken("accepted a start off the title");
    for (const replay::FrameControls& f : r.frames) {
        if (((f.red.bits | f.blue.bits) & ~Controls::valid) != 0) broken("accepted a key no control has");
    }
    const std::vector<uint8_t> again = replay::encode(r);
    replay::Replay back;
    if (!replay::decode(again.data(), again.size(), back, problem)) broken("what was accepted does not read back");
    if (back.frames != r.frames || checksum(back.start) != checksum(r.start) ||
        back.header.endChecksum != r.header.endChecksum || back.header.date != r.header.date) {
        broken("what was accepted reads back otherwise");
    }
    if (r.frames.size() <= mostFramesPlayed) play(r);
    return 0;
}
