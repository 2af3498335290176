/*
 * Keeps the device resource listeners in a fixed array and walks it in the order they were added,
 * for forgetting and for creating alike.
 */
#include "render/render_services.h"

#include "render/lightmap.h"

RenderServices RenderCallbacks;

namespace {

DeviceResourceListener listeners[kMaxDeviceListeners];
int listenerCount = 0;

} // namespace

bool DevAddResourceListener(const DeviceResourceListener& listener) {
    // Searching before the capacity test lets a repeated listener succeed even when the array is
    // full.
    for (int i = 0; i < listenerCount; ++i)
        if (listeners[i].forget == listener.forget) return true;
    if (listenerCount >= kMaxDeviceListeners) return false;
    listeners[listenerCount++] = listener;
    return true;
}

void DevForgetListenerResources() {
    LightmapsForgetTextures();
    for (int i = 0; i < listenerCount; ++i)
        if (listeners[i].forget) listeners[i].forget();
}

void DevCreateListenerResources() {
    LightmapsRebuildTextures();
    for (int i = 0; i < listenerCount; ++i)
        if (listeners[i].create) listeners[i].create();
}
