// A page's canvas: the frame's rows are copied into it and the page scales
// them; there is no GL to ask about.
#include "platform/present.h"

namespace platform::detail {

const char* whyNoGpu(SDL_Window* /*window*/) { return "a page's canvas"; }

}  // namespace platform::detail
