// Stands in for the car list screen until it is built: the garage then keeps
// the car it has.
#include "screens/garage.h"

Screen* CreateCarListScreen(Screen*) {
    return nullptr;
}
