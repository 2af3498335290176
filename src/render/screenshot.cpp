/*
 * Writes the back buffer to a BMP file and reports the outcome. SaveScreenshot settles the name
 * and calls SaveBackBuffer, then either shows an info line or answers the client waiting in
 * TelvexScreenshot. The pending client number decides which of the two happens.
 */
#include "render/screenshot.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/ui_hooks.h"
#include "render/device.h"
#include "render/image.h"
#include "render/render_services.h"
#include "render/texture.h"
#include "render/texture_local.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kTelvexFailed = 3;

} // namespace

TelvexShotRequest TelvexScreenshot;

void SaveScreenshot() {
    // Cleared before the attempt, so a failed save is not repeated on the next frame.
    Timing.screenshotRequest = false;
    TelvexShotRequest& request = TelvexScreenshot;
    bool fromTelvex = request.client < 8;
    char name[64];
    if (fromTelvex && request.name[0]) {
        snprintf(name, sizeof name, "%s", request.name);
    } else {
        // The counter moves on even if the save then fails.
        snprintf(name, sizeof name, "tvn_%.8d", Config.nextShot++);
    }
    char path[96];
    snprintf(path, sizeof path, "data\\shots\\%s.bmp", name);
    // A name from an outside program must not leave the shots folder.
    int result = TexNameIsSafe(name) ? SaveBackBuffer(path) : -1;
    if (!fromTelvex) {
        if (result == 0) UiInfoLine(ShownPath(path).c_str(), ColourInfo);
        return;
    }
    // Stored before the reply, so the callback can read the automatic name from the request.
    if (result == 0) snprintf(request.name, sizeof request.name, "%s", name);
    if (RenderCallbacks.screenshotReply)
        RenderCallbacks.screenshotReply(request.client, result == 0 ? 0 : kTelvexFailed);
    request.client = 8;
}

int SaveBackBuffer(const char* path) {
    GpuHandle surface = RenderDev.gpu ? RenderDev.gpu->GetBackBuffer() : 0;
    if (!surface) {
        UiMessage("Could not get back buffer", ColourError);
        return -1;
    }
    platform::SurfaceDesc desc = RenderDev.gpu->DescribeSurface(surface);
    std::vector<uint32_t> argb;
    int result = -1;
    // The pixel count must match the described size before the encoder reads width x height
    // entries.
    if (RenderDev.gpu->ReadPixels(surface, argb) &&
        argb.size() == size_t(desc.width) * desc.height &&
        WriteFileMakingFolder(path, EncodeBmp(argb.data(), desc.width, desc.height))) {
        result = 0;
    }
    if (result != 0) UiMessage("Could not save surface to file", ColourError);
    // Reached after success and failure alike, so the surface is released either way.
    RenderDev.gpu->ReleaseSurface(surface);
    return result;
}

float ListScaleFactor(int n) {
    // 76 rows give 0.5; zero rows take the other branch, avoiding a division by zero.
    return n > 38 ? 38.0f / float(n) : 1.0f;
}
