// The program's console. On Windows the game is a windowed program, so that
// a double click opens no console window; started from a console, or with
// its output redirected, it writes there as a console program would.
#pragma once

// Called first thing in main().
void useStartingConsole();
