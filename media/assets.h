// Loading and releasing every picture, font and sound of the catalogue, and
// playing what the rules ask for through the loaded handles.
#pragma once

#include "catalogue/handles.h"
#include "frame/effects.h"

// Loads every asset into the handle tables (catalogue/handles.h) and scans
// the music folder; releaseGame gives every handle back.
void initGame();
void releaseGame();

// Plays each sound and music request of a frame, in order. A slot or track
// that did not load plays nothing.
void playEffects(const Effects& effects);

// For the settings page, to hear a volume as it changes: a shot, and the
// first music track looping until asked to stop. Neither is a sound of the
// game's, so neither is traced.
void previewEffect();
void previewMusic(bool on);
