#pragma once
// The pictures rendered from the models: the car list's "data\pic\x_<car
// code>.jpg" and the track selection's "data\pic\x_<site code>.jpg" (the
// program makes the grey copies from them).

#include "picture_renderer.h"

#include <cstdint>
#include <vector>

struct TrackWorld;

// The car of a model painted in a colour, seen from ahead and to its left,
// fitted into the rectangle fit (left, top, right, bottom as fractions of the
// picture) over a backdrop from top to bottom colour; rgb receives the
// picture, rows top down.
bool RenderCar(const char* modelCode, const uint8_t paint[3], int width, int height,
               const float fit[4], PictureColour top, PictureColour bottom,
               std::vector<uint8_t>& rgb);
// The car of that code painted in its skin's colour, from its model
// "data\veh\<model code>.vob" (written first).
bool WriteCarPicture(const char* code, const char* modelCode, const uint8_t paint[3]);
// The site's roads, run-off and kerbs of every configuration, from above.
bool WriteSitePicture(const TrackWorld* world, const char* code);
// Every site of the site table, built afresh for its picture.
bool WriteSitePictures();
