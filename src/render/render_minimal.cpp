// Least behaviour of the view camera, which is still to come.
#include "render/view.h"

uint8_t ViewCameraColour[3] = {0, 0, 0};
