/*
 * Both snapshots start zeroed, so every key first reads as up.
 */
#include "shell/keys.h"

uint8_t keyNow[256] = {};
uint8_t keyPrev[256] = {};
