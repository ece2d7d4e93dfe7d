#include "catalogue/handles.h"

std::vector<int32_t> charaGraphs;
std::vector<int32_t> seHandles;
std::vector<int32_t> bgmHandles;
int32_t remainGraph = -1;
int32_t flagGraph = -1;
int32_t bulletGraph = -1;
int32_t font20 = -1;
int32_t font40 = -1;
int32_t font80 = -1;
