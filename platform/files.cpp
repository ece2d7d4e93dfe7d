#include <sys/stat.h>

#include "platform/internal.h"

namespace platform::detail {

bool decodable(const char* path) {
    if (path == nullptr) return false;
    struct stat info {};
    if (stat(path, &info) != 0) return true;
    return S_ISREG(info.st_mode);
}

}  // namespace platform::detail
