// Reading and writing "cfg.txt" (the key table is in config_keys.cpp).
#include "core/base/ui_text.h"
#include "core/program/settings_files.h"

#include "core/base/car_table.h"
#include "core/base/language_id.h"
#include "core/base/log.h"
#include "core/base/text.h"
#include "core/base/text_config.h"
#include "core/program/config_local.h"
#include "external/external.h"
#include "net/net.h"
#include "platform/files.h"
#include "race/race.h"
#include "sound/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Tells a stored "MP Filter 0" from a missing line: ReadConfigFile sets it, and LoadConfig clears
// it before reading and puts 212 in Config.mpFilter when it is still false.
bool mpFilterInFile = false;

// The kind decides what the untyped value pointer is cast to, so it must match the variable bound
// in the key table. FormatValue has to write each kind in the same form and order.
void ReadKeyValue(TextConfigFile& file, const ConfigKey& k) {
    switch (k.kind) {
    case KeyKind::Int:
        ReadClampedInt(file, *static_cast<int*>(k.value), k.low, k.high);
        break;
    // The helper works on an int, so the byte goes through one. The byte limits in the table end
    // at 100 or lower, so the cast back loses nothing.
    case KeyKind::Byte: {
        auto* byte = static_cast<uint8_t*>(k.value);
        int v = *byte;
        ReadClampedInt(file, v, k.low, k.high);
        *byte = static_cast<uint8_t>(v);
        break;
    }
    case KeyKind::Mask:
        ReadMaskedInt(file, *static_cast<int*>(k.value), k.low);
        break;
    case KeyKind::Real:
        ScanFloatClamped(file, *static_cast<float*>(k.value), k.realLow, k.realHigh);
        break;
    // The parts are cut to their low eight bits, not limited: 300 in the file is stored as 44.
    case KeyKind::Colour: {
        auto* c = static_cast<RgbColour*>(k.value);
        for (uint8_t* part : {&c->r, &c->g, &c->b}) {
            int v = *part;
            ReadDecimalInt(file, v);
            *part = static_cast<uint8_t>(v);
        }
        break;
    }
    case KeyKind::FourInts:
        for (int i = 0; i < 4; ++i) ReadDecimalInt(file, static_cast<int*>(k.value)[i]);
        break;
    case KeyKind::Mode: {
        auto* m = static_cast<ModeSetting*>(k.value);
        for (int* part : {&m->is16Bit, &m->refreshRate, &m->width, &m->height})
            ReadDecimalInt(file, *part);
        break;
    }
    case KeyKind::Text:
        ReadTextLine(file, static_cast<char*>(k.value), k.size);
        break;
    case KeyKind::Name:
        ReadTextLineFiltered(file, static_cast<char*>(k.value), k.size);
        break;
    }
}

// A selected car, map, setup or colours name read from the file; empty values
// are never kept.
struct WelcomeOnlyValue {
    const ConfigKey* key;
    std::string value;
};

void ReadWelcomeOnly(TextConfigFile& file, const ConfigKey& k,
                     std::vector<WelcomeOnlyValue>& values) {
    // The limit passed below is the size of the final target, so no WelcomeOnly key may be bound
    // to a buffer of more than 128 bytes.
    char value[128];
    if (k.kind == KeyKind::Name)
        ReadTextLineFiltered(file, value, k.size);
    else
        ReadTextLine(file, value, k.size);
    if (value[0]) values.push_back({&k, value});
}

// The names are kept only once the first-start screens have run, which the
// file says wherever its "Welcome Z" line stands, so they are judged after the
// whole file is read.
void ReadConfigFile(TextConfigFile& file) {
    const auto& keys = ConfigKeys();
    std::vector<const char*> names;
    // Same order as keys, because the callback uses the index it is given to look the key up
    // again.
    for (const auto& k : keys) names.push_back(k.key);
    std::vector<WelcomeOnlyValue> welcomeOnly;
    ScanTextConfig(file, names.data(), static_cast<int>(names.size()), [&](int index) {
        const ConfigKey& k = keys[index];
        if (k.special == KeySpecial::WelcomeOnly) return ReadWelcomeOnly(file, k, welcomeOnly);
        ReadKeyValue(file, k);
        if (k.special == KeySpecial::Presence) mpFilterInFile = true;
    });
    if (Config.welcomeZ == 1) return;
    // Values are copied in the order found, so the last of several for one key stays.
    for (const WelcomeOnlyValue& v : welcomeOnly)
        BoundedCopy(static_cast<char*>(v.key->value), v.value.c_str(), v.key->size);
}

// The stored version is taken apart only when it reads "0.", a digit and a
// character at or after 'A' (as "0.5Z19").
// Returns whether "Language" was cleared to be chosen again.
bool ApplyVersionChange(const char* stored, LanguageId language) {
    // Done for every stored version that differs from the current one, an empty one included,
    // since LoadConfig calls this only then.
    Config.windowedLink = 1;
    int d = 0, n = 0;
    char letter = 0;
    // The tests stop at the first mismatch, so a short or empty text is not read past its end.
    // "0.5Z19" gives 5, 'Z' and 19; a text of another form leaves d at 0 and so counts as older
    // than 0.5Z.
    if (stored[0] == '0' && stored[1] == '.' && stored[2] >= '0' && stored[2] <= '9' &&
        stored[3] >= 'A') {
        d = stored[2] - '0';
        letter = stored[3];
        n = atoi(stored + 4);
    }
    int p = language.primary;
    bool eastOrSpanish = p == 2 || p == 4 || p == 10 || p == 17 || p == 18;
    // A version before 0.5Z clears the language for all five numbers, "0.5Z10" only for 10, and
    // "0.5Z19" or later for none.
    bool clear = ((d < 5 || (d == 5 && letter < 'Z')) && eastOrSpanish) ||
                 (d == 5 && letter == 'Z' && n < 19 && p == 10);
    if (clear) LanguageName[0] = 0;
    return clear;
}

// Keeps a stored window within the desktop: at most its size, moved onto it.
// The file may hold any ints, so the size is taken in 64 bits. False when the
// rectangle is empty.
bool FitWindowToDesktop(int* w, int desktopWidth, int desktopHeight) {
    int64_t width = int64_t(w[2]) - w[0], height = int64_t(w[3]) - w[1];
    if (width <= 0 || height <= 0) return false;
    if (desktopWidth <= 0 || desktopHeight <= 0) return true; // no desktop to fit
    // Size comes before position: once it is at most the desktop's, the upper clamp limits below
    // cannot be negative. On a 1280 x 720 desktop the window 1000 100 1800 700 keeps its 800 x 600
    // and becomes 480 100 1280 700.
    width = std::min<int64_t>(width, desktopWidth);
    height = std::min<int64_t>(height, desktopHeight);
    int64_t left = std::clamp<int64_t>(w[0], 0, desktopWidth - width);
    int64_t top = std::clamp<int64_t>(w[1], 0, desktopHeight - height);
    w[0] = int(left);
    w[1] = int(top);
    w[2] = int(left + width);
    w[3] = int(top + height);
    return true;
}

void DefaultWindow(int desktopWidth, int desktopHeight) {
    int* w = Config.window;
    if (FitWindowToDesktop(w, desktopWidth, desktopHeight)) return;
    // Only an empty rectangle gets here. On a 1920 x 1080 desktop it becomes 80 80 1104 848, which
    // is 1024 x 768; on a 1024 x 768 desktop the right and bottom edges stop at 944 and 688.
    w[0] = 80;
    w[1] = 80;
    w[2] = std::min(desktopWidth - 80, 1104);
    w[3] = std::min(desktopHeight - 80, 848);
}

// "English" in the file is the user's choice of the built-in texts and is kept
// (stored as empty); only a missing or cleared "Language" follows the locale.
void ChooseLanguage(LanguageId language, bool englishChosen) {
    if (LanguageName[0] == 0 && !englishChosen)
        BoundedCopy(LanguageName, DefaultLanguageName(language), sizeof LanguageName);
}

void ApplyLoadedSettings() {
    // The key's range of 0 to 16 lets in values between the steps: 0, 1, 2, 4, 8 and 16 are kept,
    // while 6 becomes 0.
    if (Config.mipFilter > 2 && Config.mipFilter != 4 && Config.mipFilter != 8 &&
        Config.mipFilter != 16)
        Config.mipFilter = 0;
    // A "Main LOD" read from the file is at least 0.4, so the factor it gives lies between 1 and
    // 2.5.
    Config.lodFactor = 1.0f / Config.mainLod;
    SetViewLodMultiplier(1.0f);
    // Dividing by 360 instead of 180 gives half the angle in radians, so the result is the extent
    // of the view at distance one: 90 degrees gives 2.
    Config.editorViewScale = 2.0f * std::tan(Config.editorFov * float(M_PI) / 360.0f);
    // The key allows 0 to 2, so -1 can only be the mark LoadConfig set: the file had no "Helmet
    // Skins" line.
    if (Config.helmetSkins == -1) Config.helmetSkins = Config.autoGetSkins;
    SetMusicVolume(Config.musicVolume);
    SetInterfaceVolume(Config.beepsVolume);
    SetCarSoundVolume(Config.carVolume);
    // The folder is pasted into a format: a '%' in it must stay a character.
    constexpr char kMusicName[] = "\\%s.ogg";
    // sizeof kMusicName counts its own terminator, hence the + 1: the longest folder, the seven
    // characters of the name and one terminator fill the template exactly.
    char folder[sizeof Config.musicFileTemplate - sizeof kMusicName + 1];
    CopyEscapingPercent(folder, sizeof folder, Config.musicDir);
    // Both parts are arguments, so the "%s" inside kMusicName is copied and not expanded; it stays
    // in the template for a later format call.
    snprintf(Config.musicFileTemplate, sizeof Config.musicFileTemplate, "%s%s", folder, kMusicName);
}

void FormatValue(std::string& out, const ConfigKey& k) {
    char buf[128];
    switch (k.kind) {
    case KeyKind::Int:
    case KeyKind::Mask: {
        int v = *static_cast<int*>(k.value);
        // 3 is outside the key's range of 0 to 2, so written unchanged it would come back as 2 at
        // the next load.
        if (k.special == KeySpecial::OutputMode && v == 3) v = 0;
        snprintf(buf, sizeof buf, "%d", v);
        break;
    }
    case KeyKind::Byte:
        snprintf(buf, sizeof buf, "%d", *static_cast<uint8_t*>(k.value));
        break;
    case KeyKind::Real:
        snprintf(buf, sizeof buf, k.format, *static_cast<float*>(k.value));
        break;
    case KeyKind::Colour: {
        auto* c = static_cast<RgbColour*>(k.value);
        snprintf(buf, sizeof buf, "%d %d %d", c->r, c->g, c->b);
        break;
    }
    case KeyKind::FourInts: {
        auto* v = static_cast<int*>(k.value);
        snprintf(buf, sizeof buf, "%d %d %d %d", v[0], v[1], v[2], v[3]);
        break;
    }
    case KeyKind::Mode: {
        auto* m = static_cast<ModeSetting*>(k.value);
        snprintf(buf, sizeof buf, "%d %d %d %d", m->is16Bit, m->refreshRate, m->width, m->height);
        break;
    }
    case KeyKind::Text:
    case KeyKind::Name: {
        const char* text = static_cast<const char*>(k.value);
        // The buffer bound to the key still holds what the file said. Writing the current text
        // makes the next LoadConfig find equal versions and skip ApplyVersionChange.
        if (k.special == KeySpecial::Version) text = VersionText;
        if (k.special == KeySpecial::Language && !text[0]) text = "English";
        out += text;
        return;
    }
    }
    out += buf;
}

} // namespace

void DefaultStrategySettings() {
    Config.strategy = StrategySettings{};
}

void SetDefaultCarName() {
    BoundedCopy(Config.selectedCar, CarNameTable[0].fullName, sizeof Config.selectedCar);
}

void LoadConfig(int desktopWidth, int desktopHeight) {
    // Kept because the four settings copied back below have no line in the key table; after the
    // reset nothing else would restore them. The other defaults must also be in place before the
    // file is read, as its values overwrite them.
    ConfigSettings previous = Config;
    Config = ConfigSettings{};
    LanguageName[0] = 0; // "Language": the built-in English texts until the file names one
    Config.adapterSelect = previous.adapterSelect;
    Config.zbdSelect = previous.zbdSelect;
    Config.simpleTrack = previous.simpleTrack;
    Config.updateSetting = previous.updateSetting;
    Config.helmetSkins = -1;
    Player = PlayerIdentity{};
    DefaultStrategySettings();
    ResetTrackSelection();
    mpFilterInFile = false;
    char* stored = StoredVersionText();
    // Without this a file with no "Version" line would be judged by the version left from an
    // earlier load. Empty differs from the current text, so such a file is treated as an old one.
    stored[0] = 0;

    LanguageId language = UserLanguageId();
    TextConfigFile file;
    bool englishChosen = false;
    if (file.Open("cfg.txt")) {
        ReadConfigFile(file);
        // Judged before ApplyVersionChange, which may empty LanguageName. When it does, the choice
        // of English is cancelled too and ChooseLanguage follows the locale.
        englishChosen = strcasecmp(LanguageName, "English") == 0;
        if (englishChosen) LanguageName[0] = 0;
        if (strcmp(stored, VersionText) != 0 && ApplyVersionChange(stored, language))
            englishChosen = false;
    }
    DefaultWindow(desktopWidth, desktopHeight);
    if (Config.selectedCar[0] == 0) SetDefaultCarName();
    if (!mpFilterInFile) Config.mpFilter = 212;
    ChooseLanguage(language, englishChosen);
    ApplyLoadedSettings();
}

bool UseDefaultWindow(int desktopWidth, int desktopHeight) {
    int before[4];
    std::copy(Config.window, Config.window + 4, before);
    Config.window[2] = Config.window[0]; // empty: DefaultWindow fills it
    DefaultWindow(desktopWidth, desktopHeight);
    return !std::equal(before, before + 4, Config.window);
}

void SaveConfig() {
    // -1 leaves the stored option alone; another value replaces it before the keys are written.
    int speedup = TelvexSpeedupOption();
    if (speedup != -1) Config.mpSpeedupOpt = speedup;
    std::string text;
    for (const ConfigKey& k : ConfigKeys()) {
        text += k.key;
        FormatValue(text, k);
        text += '\n';
    }
    platform::WriteWholeFile("cfg.txt", text.data(), text.size(), true);
}

bool ProbeGraphicsCaps(const GraphicsCaps& caps) {
    Config.maxAnisotropy = std::max(2, caps.maxAnisotropy);
    // The limit is at least 2, so filters 0, 1 and 2 pass unchanged; with a limit of 8 a filter of
    // 16 becomes 8.
    Config.mipFilter = std::min(Config.mipFilter, Config.maxAnisotropy);
    auto can = [](bool b) { return b ? "can" : "can't"; };
    LogPrintf("max texture size %d", caps.maxTextureSize);
    LogPrintf("%s do shadows", can(caps.shadows));
    LogPrintf("%s use 2x tex", can(caps.blend2x));
    LogPrintf("%s do multi tex", can(caps.multiTexture));
    LogPrintf("%s use dynamic tex", can(caps.dynamicTextures));
    LogPrintf("%s use compressed tex", can(caps.compressedTextures));
    Config.textureSizeLimit = std::min(Config.textureSizeLimit, caps.maxTextureSize);
    // A missing capability overrides the setting, but a present one does not switch it back on.
    // Shadow mode, half texture resolution and the mip filter are keys of "cfg.txt", so the next
    // SaveConfig stores the changed values.
    if (!caps.shadows) Config.shadowMode = 0;
    if (!caps.blend2x) Config.allow2xBlend = 0;
    if (!caps.multiTexture) Config.allowMultiTexture = 0;
    if (!caps.compressedTextures) Config.halfTexRes = 1;
    return caps.compressedTextures;
}
