// Adapters, their usable screen modes and the depth format of each mode.

#include "core/base/config.h"
#include "core/base/log.h"
#include "render/device.h"

#include <algorithm>

namespace fmt = platform::gpu_format;
namespace flag = platform::gpu_flag;

namespace {

// A listed mode before its format is known to be usable.
struct ModeEntry {
    uint32_t width, height, format, refresh;
};

// The rate counts as part of the identity, so 800 x 600 at 60 Hz and at 75 Hz stay two entries, as
// does the refresh-0 entry beside them.
bool SameMode(const ModeEntry& a, const ModeEntry& b) {
    return a.width == b.width && a.height == b.height && a.format == b.format &&
           a.refresh == b.refresh;
}

// Orders by width, then height, both ascending, then format descending by its number, then refresh
// ascending. Within one size and format the refresh-0 entry therefore comes first, for example 0,
// 60, 75.
int CompareEntries(const ModeEntry& a, const ModeEntry& b) {
    if (a.width != b.width) return a.width < b.width ? -1 : 1;
    if (a.height != b.height) return a.height < b.height ? -1 : 1;
    if (a.format != b.format) return a.format > b.format ? -1 : 1;
    if (a.refresh != b.refresh) return a.refresh < b.refresh ? -1 : 1;
    return 0;
}

// Modes of at least 640 x 480, each once, with a refresh-0 entry beside every
// mode that names a rate.
std::vector<ModeEntry> ListModes(const std::vector<platform::DisplayModeDesc>& reported) {
    std::vector<ModeEntry> list;
    // Several rates of one size and format each ask for the same refresh-0 entry, and this check
    // lets only the first in. Reported rates 60 and 75 give 60, 0, 75 before the sort.
    auto add = [&list](const ModeEntry& e) {
        if (std::none_of(list.begin(), list.end(), [&](auto& m) { return SameMode(m, e); })) {
            list.push_back(e);
        }
    };
    for (const platform::DisplayModeDesc& m : reported) {
        if (m.width < 640 || m.height < 480) continue;
        add({m.width, m.height, m.format, m.refreshRate});
        if (m.refreshRate != 0) add({m.width, m.height, m.format, 0});
    }
    std::sort(list.begin(), list.end(),
              [](const ModeEntry& a, const ModeEntry& b) { return CompareEntries(a, b) < 0; });
    return list;
}

// Cross-multiplying keeps the test exact in integers. 1280 x 1024 gives 1280 * 4 = 1024 * 5 =
// 5120, so class 0; 3840 x 1024 gives 3840 * 4 = 1024 * 15 = 15360, so class 1; 1920 x 1080
// matches none and gets 2.
uint8_t AspectClass(uint32_t w, uint32_t h) {
    if (w * 3 == h * 4 || w * 4 == h * 5) return 0;
    if (w * 3 == h * 12 || w * 4 == h * 15) return 1;
    return 2;
}

struct FormatChoice {
    uint32_t format = 0;
    bool usable = false;
    // 0 means no vertex processing has been chosen yet; ChooseFormat tests for it before falling
    // back to software.
    uint32_t behaviour = 0;
    uint32_t depthFormat = 0;
};

// Decides whether a display format is usable on the adapter and with what
// vertex processing and depth format.
FormatChoice ChooseFormat(AdapterInfo& a, int ordinal, uint32_t format) {
    RenderDevice& d = RenderDev;
    FormatChoice c;
    c.format = format;
    // An early return leaves the adapter's flags alone, so canRenderWindowed stays 0 until at
    // least one format passes this check.
    if (!d.gpu->CheckDeviceType(ordinal, format, false)) return c;
    a.canRenderWindowed = a.caps.canRenderWindowed ? 1 : 0;
    bool hardware = a.caps.vertexShaderVersion >= 0x0101 && a.caps.hardwareTransformAndLight;
    if (hardware) {
        // Records what the adapter can do even when the setting forbids its use; EnumerateAdapters
        // later reads it to switch the setting off for an adapter without it.
        a.hardwareVertexProcessing = 1;
        if (d.allowHardwareVertexProcessing &&
            ConfirmBehaviour(a.caps, flag::kBehaviourMixed, format)) {
            c.behaviour = flag::kBehaviourMixed;
        }
    }
    // An automatic preference is settled by the first format that gets this far, and is then no
    // longer -1 for later formats and adapters. It must be settled before ChooseDepthFormat, which
    // would treat -1 as 2 even without hardware vertex processing.
    if (d.depthPreference == -1) d.depthPreference = hardware ? 2 : 1;
    if (c.behaviour == 0 && ConfirmBehaviour(a.caps, flag::kBehaviourSoftware, format)) {
        c.behaviour = flag::kBehaviourSoftware;
    }
    // A format without any matching depth format is rejected here, whatever vertex processing was
    // found for it.
    c.usable = ChooseDepthFormat(ordinal, format, c.depthFormat);
    return c;
}

// Fills the slot from adapter `ordinal`; false when it has no usable mode.
bool ReadAdapter(AdapterInfo& a, int ordinal) {
    platform::GraphicsDevice& gpu = *RenderDev.gpu;
    // The slot may hold an adapter from an earlier enumeration, and the flags below are only ever
    // raised, so it must start empty.
    a = AdapterInfo{};
    a.identity = gpu.Identity(ordinal);
    a.desktop = gpu.DesktopMode(ordinal);
    std::vector<ModeEntry> entries = ListModes(gpu.Modes(ordinal));
    // The desktop format goes first, so it is tried first and has the first say in the shared
    // depth preference, even when no listed mode uses it.
    std::vector<uint32_t> formats = {a.desktop.format};
    for (const ModeEntry& e : entries) {
        if (std::find(formats.begin(), formats.end(), e.format) == formats.end()) {
            formats.push_back(e.format);
        }
    }
    // ChooseFormat reads these capabilities, so they must be in the slot before the formats are
    // tried.
    a.caps = gpu.Caps(ordinal);
    std::vector<FormatChoice> choices;
    for (uint32_t f : formats) choices.push_back(ChooseFormat(a, ordinal, f));
    for (const ModeEntry& e : entries) {
        for (const FormatChoice& c : choices) {
            // Formats are unique in the choices, so an entry yields at most one mode, and walking
            // the sorted entries on the outside keeps the modes in CompareModes order.
            if (!c.usable || c.format != e.format) continue;
            DisplayMode m;
            m.width = e.width;
            m.height = e.height;
            m.format = e.format;
            m.behaviour = c.behaviour;
            m.depthFormat = c.depthFormat;
            m.aspectClass = AspectClass(e.width, e.height);
            m.is16Bit = (e.format == fmt::kR5G6B5 || e.format == fmt::kX1R5G5B5) ? 1 : 0;
            m.refresh = uint8_t(e.refresh);
            a.modes.push_back(m);
        }
    }
    a.currentMode = 0;
    // The graphics device's own number for the adapter, which can differ from its slot once an
    // adapter without modes has been passed over.
    a.ordinal = ordinal;
    return !a.modes.empty();
}

} // namespace

int CompareModes(const DisplayMode& a, const DisplayMode& b) {
    return CompareEntries({a.width, a.height, a.format, a.refresh},
                          {b.width, b.height, b.format, b.refresh});
}

bool ConfirmBehaviour(const platform::DeviceCaps& caps, uint32_t behaviour, uint32_t format) {
    return !(behaviour & flag::kBehaviourPure);
}

bool ChooseDepthFormat(int ordinal, uint32_t displayFormat, uint32_t& out) {
    static const uint32_t kOrder[4][6] = {
        {fmt::kD15S1, fmt::kD16, fmt::kD24X8, fmt::kD24S8, fmt::kD24X4S4, fmt::kD32},
        {fmt::kD16, fmt::kD24X8, fmt::kD24S8, fmt::kD24X4S4, fmt::kD32, fmt::kD15S1},
        {fmt::kD24X8, fmt::kD24S8, fmt::kD24X4S4, fmt::kD32, fmt::kD16, fmt::kD15S1},
        {fmt::kD32, fmt::kD24X8, fmt::kD24S8, fmt::kD24X4S4, fmt::kD16, fmt::kD15S1},
    };
    RenderDevice& d = RenderDev;
    // Picks the row of the table; each row starts with its own class and then lists the other
    // formats as fallbacks. Values outside 0 to 3 use the 24-bit row.
    int preference = (d.depthPreference >= 0 && d.depthPreference <= 3) ? d.depthPreference : 2;
    bool found = false;
    for (uint32_t f : kOrder[preference]) {
        if (!d.gpu->CheckDepthFormat(ordinal, displayFormat, f)) continue;
        int cls = f == fmt::kD15S1 ? 0 : f == fmt::kD16 ? 1 : f == fmt::kD32 ? 3 : 2;
        // The loop goes on after the first hit so that every class supported with this format gets
        // marked. The marks add up over all formats and adapters tried.
        d.classAvailable[cls] = true;
        if (!found) {
            found = true;
            out = f;
            // The preference follows what was really found and steers later calls. With preference
            // 3 and no D32 support, a D24X8 hit turns it into 2, so the next format starts with
            // the 24-bit row.
            d.depthPreference = cls;
        }
    }
    return found;
}

bool EnumerateAdapters(int requested) {
    RenderDevice& d = RenderDev;
    d.adapterCount = 0;
    int total = d.gpu->AdapterCount();
    LogPrintf("number of adapters : %d", total);
    for (int i = 0; i < total && d.adapterCount < kMaxAdapters; ++i) {
        // The slot index advances only on success, which keeps valid adapters contiguous. If
        // adapter 0 has no modes, adapter 1 lands in slot 0 with ordinal 1.
        AdapterInfo& slot = d.adapters[d.adapterCount];
        if (ReadAdapter(slot, i)) {
            LogPrintf("adapter %d - valid modes : %d", i, int(slot.modes.size()));
            ++d.adapterCount;
        } else {
            LogPrintf("adapter %d : no valid modes", i);
            slot = AdapterInfo{};
        }
    }
    if (d.adapterCount == 0) return false;
    // The request counts slots of valid adapters, not ordinals; anything out of range selects slot
    // 0.
    d.adapterInUse = (requested >= 0 && requested < d.adapterCount) ? requested : 0;
    if (d.adapterCount > 1) LogPrintf("using adapter : %d", d.adapterInUse);
    if (!d.adapters[d.adapterInUse].hardwareVertexProcessing) {
        d.allowHardwareVertexProcessing = false;
    }
    return true;
}

AdapterInfo& AdapterInUse() {
    return RenderDev.adapters[RenderDev.adapterInUse];
}

bool DevGraphicsCaps(GraphicsCaps& caps) {
    // On failure the caller's structure is left untouched.
    if (RenderDev.state != DeviceState::Created) return false;
    const platform::DeviceCaps& d = RenderDev.caps;
    caps.maxTextureSize = int(d.maxTextureSize);
    caps.maxAnisotropy = int(d.maxAnisotropy);
    // The OpenGL device offers these whatever its driver.
    caps.multiTexture = true;
    caps.blend2x = true;
    caps.dynamicTextures = true;
    caps.shadows = d.renderTargetTextures;
    caps.compressedTextures = d.compressedTextures;
    return true;
}
