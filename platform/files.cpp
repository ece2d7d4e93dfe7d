/*
 * Turns away a null path and one known to be something other than a file.
 */
#include "base/os.h"
#include "platform/internal.h"

namespace platform::detail {

bool decodable(const char* path) {
    if (path == nullptr) return false;
    const os::FileKind kind = os::kindOf(path);
    return kind == os::FileKind::Unknown || kind == os::FileKind::File;
}

}  // namespace platform::detail
