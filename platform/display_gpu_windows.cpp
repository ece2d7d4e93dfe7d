// On Windows the renderer is Direct3D, which falls back to the system's own
// software device by itself: there is no software GL to keep from loading.
#include "platform/present.h"

namespace platform::detail {

const char* whyNoGpu(SDL_Window* /*window*/) { return nullptr; }

}  // namespace platform::detail
