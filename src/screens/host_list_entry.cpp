// The multiplayer menu's way to the list of hosts. The list comes from the
// master server, whose link this build does not open yet: the row says so.

#include "screens/host_screens.h"

#include "ui/dialogs.h"

Screen* CreateHostListScreen(Screen* parent) {
    ShowMessage(parent, "Could not create master thread");
    return nullptr;
}
