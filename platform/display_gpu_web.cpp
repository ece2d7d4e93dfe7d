// A page's canvas: the frame's rows are copied into it and the page scales
// them; there is no GL to ask about.
#include "platform/present.h"

namespace platform::detail {

bool displayWithoutGpu(SDL_Window* /*window*/) { return true; }

}  // namespace platform::detail
