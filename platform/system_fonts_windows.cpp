// System fonts on Windows: a family's regular face in the Fonts folder, by
// the file name Windows gives it (Arial is arial.ttf, Consolas consola.ttf).
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/system_fonts.h"

namespace platform::detail {
namespace {

struct FamilyFile {
    std::string_view family;
    std::string_view file;
};

// Families asked for with no file of their own, and the usual generic names.
constexpr FamilyFile familyFiles[] = {
    {"sans", "arial.ttf"},       {"sans-serif", "arial.ttf"},  {"arial", "arial.ttf"},
    {"serif", "times.ttf"},      {"monospace", "consola.ttf"}, {"consolas", "consola.ttf"},
    {"courier new", "cour.ttf"}, {"tahoma", "tahoma.ttf"},     {"segoe ui", "segoeui.ttf"},
};

std::string lowered(const char* text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool systemFontMatch(const char* face, std::string* file, int* index) {
    const char* windows = std::getenv("WINDIR");
    const std::filesystem::path folder = std::filesystem::path(windows != nullptr ? windows : "C:\\Windows") / "Fonts";
    const std::string family = lowered(face);
    // The named family first, then the fallback every Windows has.
    for (std::string_view wanted : {std::string_view(family), std::string_view("sans")}) {
        for (const FamilyFile& entry : familyFiles) {
            if (entry.family != wanted) continue;
            std::error_code ec;
            const std::filesystem::path path = folder / entry.file;
            if (!std::filesystem::is_regular_file(path, ec)) continue;
            *file = path.string();
            *index = 0;
            return true;
        }
    }
    return false;
}

void releaseSystemFonts() {}

}  // namespace platform::detail
