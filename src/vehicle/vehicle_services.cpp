#include "vehicle/vehicle.h"
