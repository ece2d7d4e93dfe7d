/*
 * Gives the header's extern asset handles their single definition.
 */
#include "catalogue/handles.h"

std::vector<int32_t> spriteHandles;
std::vector<int32_t> soundHandles;
std::vector<int32_t> musicHandles;
// Until loaded, -1 makes a draw paint nothing.
int32_t remainGraph = -1;
int32_t flagGraph = -1;
int32_t bulletGraph = -1;
int32_t font20 = -1;
int32_t font40 = -1;
int32_t font80 = -1;
