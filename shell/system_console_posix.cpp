#include "shell/system_console.h"

// A POSIX program has its terminal and its redirections already.
void useStartingConsole() {}
