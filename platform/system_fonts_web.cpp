// A page has no fonts of the system's: only the files the game added (the
// shipped font) are drawn with.
#include "platform/system_fonts.h"

namespace platform::detail {

bool systemFontMatch(const char* /*face*/, std::string* /*file*/, int* /*index*/) { return false; }

void releaseSystemFonts() {}

}  // namespace platform::detail
