// System fonts through fontconfig: its substitute for a family it lacks.
#include <fontconfig/fontconfig.h>

#include "platform/system_fonts.h"

namespace platform::detail {
namespace {

bool used = false;

}  // namespace

bool systemFontMatch(const char* face, std::string* file, int* index) {
    used = true;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face));
    if (pattern == nullptr) return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    FcChar8* path = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
    if (found) {
        *file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    }
    FcPatternDestroy(match);
    return found;
}

void releaseSystemFonts() {
    // Lets fontconfig drop its configuration; it reloads on the next match.
    if (used) FcFini();
    used = false;
}

}  // namespace platform::detail
