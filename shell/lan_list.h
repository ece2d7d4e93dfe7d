// --lan: the games waiting on this machine's networks, as their beacons
// tell them.
#pragma once

// Listens for a while, prints one line a game and returns the exit code.
int listLanGames();
