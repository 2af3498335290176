// The garage's choice of car while the car list is reached from the race
// setup: the picked car becomes the selected one with its first built-in
// setup.
#include "screens/front_end.h"

#include "core/base/config.h"
#include "core/base/text.h"

void GarageCarChosen(const char* name) {
    BoundedCopy(Config.selectedCar, name, sizeof Config.selectedCar);
    Config.setupIndex = 0;
}
