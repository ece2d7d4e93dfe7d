#pragma once
// Finding a font file by family name among the system's fonts, for a face
// the game did not add itself. One side per system.
#include <string>

namespace platform::detail {

// The file and face index the system offers for `face`; false when none.
bool systemFontMatch(const char* face, std::string* file, int* index);
// Drops whatever the lookup keeps loaded.
void releaseSystemFonts();

}  // namespace platform::detail
