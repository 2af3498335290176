// The key table of "cfg.txt", in file order. Each line of the file is a key,
// one blank and the value in the key's written form, for example
// "Show FPS 1" or "Sun Colour 255 255 255".
#include "core/base/config.h"
#include "core/base/ui_text.h"
#include "core/program/config_local.h"
#include "core/program/settings_files.h"
#include "net/net.h"

#include <climits>
#include <cstddef>
#include <iterator>

namespace {

// Holds what the "Version " line of the file said, not the running version. Eight bytes leave room
// for seven characters, and "0.5Z19" needs six. The current version text must fit as well, or the
// comparison in LoadConfig would find a difference at each start and apply the version change
// again.
char storedVersion[8];

// The builders take the variable by its real type before it becomes an untyped pointer, so the
// compiler refuses a variable that does not suit the kind. The key must end in its blank, because
// SaveConfig appends the value directly: "Skin Port " and 80 give "Skin Port 80".
constexpr ConfigKey IntKey(const char* key, int& v, int low, int high) {
    // The values are given by position, so the order of the fields in ConfigKey must not change
    // without changing the builders. The limits act on reading only: 70000 for a port becomes
    // 65535, while FormatValue writes whatever the variable holds. INT_MIN and INT_MAX leave an
    // int unlimited.
    return {key, KeyKind::Int, &v, low, high};
}
// Both limits must lie within 0 to 255. ReadKeyValue limits the number as an int and then narrows
// it, so a higher limit would let 256 through and store it as 0.
constexpr ConfigKey ByteKey(const char* key, uint8_t& v, int low, int high) {
    return {key, KeyKind::Byte, &v, low, high};
}
// Bits outside the mask are dropped on reading, not reported. With the mask 0xFC of "MP Filter " a
// stored 215 becomes 212, and -1 becomes 252, which is every permitted bit. A new flag therefore
// needs its bit added to the mask in the table, or it is lost at the next load.
constexpr ConfigKey MaskKey(const char* key, int& v, int mask) {
    // The mask travels in the low field, where ReadKeyValue looks for it; high stays 0 and is not
    // used for this kind.
    return {key, KeyKind::Mask, &v, mask};
}
// The format decides how much of the value survives a save and a load: "%.2f" turns 0.456 into
// 0.46 and "%.0f" turns 45.6 into 46. Keys with a small range need more digits, so those that end
// at 0.1 use "%.3f"; with two digits 0.004 would come back as 0.
constexpr ConfigKey RealKey(const char* key, float& v, float low, float high, const char* format) {
    // The two zeros fill the int limits, which this kind does not use, so that the real limits
    // land in their own fields. The format must take exactly one floating-point argument, since
    // FormatValue passes just that.
    return {key, KeyKind::Real, &v, 0, 0, low, high, format};
}
// There are no limits to give: the reader keeps the low eight bits of each part, and the writer
// puts out three numbers from 0 to 255, so a saved colour reads back unchanged.
constexpr ConfigKey ColourKey(const char* key, RgbColour& v) {
    return {key, KeyKind::Colour, &v};
}
// The parameter is a reference to an array of exactly four ints. The reader and the writer both go
// through four elements, and an array of another length does not compile.
constexpr ConfigKey FourIntsKey(const char* key, int (&v)[4]) {
    // The array turns into a pointer to its first element here, which is why no address is taken
    // as in the other builders.
    return {key, KeyKind::FourInts, v};
}
// The overload is picked by the type of the variable, so the table uses one name for both. It
// needs a kind of its own because the members are reached by name: "0 60 1024 768" is 16-bit flag
// 0, refresh rate 60, width 1024 and height 768.
constexpr ConfigKey FourIntsKey(const char* key, ModeSetting& v) {
    return {key, KeyKind::Mode, &v};
}
// The buffer size is deduced from the array, so it follows when the array is resized and cannot be
// given wrongly. A plain char pointer is refused, as its size would be unknown.
template <size_t N> constexpr ConfigKey TextKey(const char* key, char (&v)[N]) {
    ConfigKey k{key, KeyKind::Text, v};
    // Set by name because the limits and the format stand between value and size in ConfigKey. The
    // size counts the terminator, so a buffer of 8 holds 7 characters.
    k.size = N;
    return k;
}
// Differs from TextKey on reading only, where the line goes through the file-name filter.
// FormatValue writes both kinds alike, so a character the filter does not accept can be saved but
// does not come back.
template <size_t N> constexpr ConfigKey NameKey(const char* key, char (&v)[N]) {
    ConfigKey k{key, KeyKind::Name, v};
    k.size = N;
    return k;
}
// Wraps the result of another builder, so an entry keeps its kind and limits. The special must
// suit the kind: Version and Language act only where FormatValue writes text, OutputMode only
// where it writes an int, and WelcomeOnly is read as text whatever the kind. Presence sets the one
// flag that LoadConfig checks for "MP Filter ", so a second key marked this way would hide a
// missing filter line.
constexpr ConfigKey Special(ConfigKey k, KeySpecial special) {
    // A key has room for one special; wrapping it twice keeps only the outer one.
    k.special = special;
    return k;
}

} // namespace

// Gives the buffer itself, not a copy. LoadConfig empties it through this pointer, the key table
// fills it while the file is read, and LoadConfig then compares it with the current version text.
char* StoredVersionText() {
    return storedVersion;
}

namespace {

// Built at compile time: the table is plain constant data, with no code to run or compile.
constexpr ConfigKey keyTable[] = {
    Special(TextKey("Version ", storedVersion), KeySpecial::Version),
    IntKey("Start Windowed ", Config.startWindowed, 0, 1),
    IntKey("Welcome Z ", Config.welcomeZ, 0, 1),
    FourIntsKey("Window ", Config.window),
    IntKey("Show FPS ", Config.showFps, 0, 2),
    IntKey("Sky Res ", Config.skyRes, 0, 2),
    IntKey("Mirror Internal ", Config.mirrorInternal, 0, 3),
    IntKey("Clocks Internal ", Config.clocksInternal, 0, 3),
    IntKey("Clocks External ", Config.clocksExternal, 0, 1),
    IntKey("Control Type ", Config.controlType, 0, 1),
    IntKey("Steer KB ", Config.steerKb, 0, 2),
    IntKey("Next Shot ", Config.nextShot, 1, 99999999),
    RealKey("Thr Brk Rate ", Config.thrBrkRate, 2, 10, "%.2f"),
    RealKey("KB Steer Rate ", Config.kbSteerRate, 0, 1, "%.2f"),
    RealKey("KB Return Rate ", Config.kbReturnRate, 0, 1, "%.2f"),
    RealKey("KB Fast Mul ", Config.kbFastMul, 1, 3, "%.2f"),
    RealKey("KB Slow Mul ", Config.kbSlowMul, 0, 1, "%.2f"),
    RealKey("KB Limit Mul ", Config.kbLimitMul, 0.4f, 1.2f, "%.2f"),
    IntKey("Update Path ", Config.updatePath, 0, 2),
    IntKey("Replay Skins ", Config.replaySkins, 0, 2),
    IntKey("FF Step Num ", Config.ffStepNum, 64, 256),
    RealKey("FF Strength ", Config.ffStrength, 0, 200, "%.2f"),
    ByteKey("Fuel Start ", Config.strategy.fuelStart, 1, 100),
    ByteKey("Fuel Pit ", Config.strategy.fuelPit, 0, 100),
    ByteKey("Tyre Limit ", Config.strategy.tyreLimit, 0, 90),
    ByteKey("Strategy ", Config.strategy.strategy, 0, 1),
    IntKey("MP Speedup Opt ", Config.mpSpeedupOpt, 0, 1),
    IntKey("Auto Get Skins ", Config.autoGetSkins, 0, 2),
    IntKey("Helmet Skins ", Config.helmetSkins, 0, 2),
    TextKey("Skin Server ", Config.skinServer),
    IntKey("Skin Port ", Config.skinPort, 1, 65535),
    IntKey("Instant Look ", Config.instantLook, 0, 1),
    IntKey("Steer Look ", Config.steerLook, 0, 3),
    RealKey("Steer Look Amount ", Config.steerLookAmount, 0, 2, "%.2f"),
    RealKey("Steer Look Reduce ", Config.steerLookReduce, 0, 1, "%.2f"),
    RealKey("Tilt DPG ", Config.tiltDpg, 0, 3, "%.2f"),
    RealKey("LSPG ", Config.lspg, 0, 0.1f, "%.3f"),
    RealKey("FSPG ", Config.fspg, 0, 0.1f, "%.3f"),
    RealKey("VSPG ", Config.vspg, 0, 0.1f, "%.3f"),
    RealKey("Camera Delay ", Config.cameraDelay, 0.5f, 1.5f, "%.2f"),
    RealKey("MP Draw Dist ", Config.mpDrawDist, 80, 240, "%.2f"),
    RealKey("Dynamic Lod ", Config.dynamicLod, 0, 1, "%.2f"),
    RealKey("Rubber Lay ", Config.rubberLay, 0, 1, "%.2f"),
    RealKey("Rubber Dark ", Config.rubberDark, 0, 1, "%.2f"),
    IntKey("Haze Effect ", Config.hazeEffect, 0, 1),
    IntKey("Test Shadows ", Config.testShadows, 0, 1),
    IntKey("Vertical Sync ", Config.verticalSync, 0, 1),
    RealKey("MIP_0 ", Config.mip[0], -6, 0, "%.1f"),
    RealKey("MIP_1 ", Config.mip[1], -6, 0, "%.1f"),
    RealKey("MIP_2 ", Config.mip[2], -6, 0, "%.1f"),
    RealKey("MIP_3 ", Config.mip[3], -6, 0, "%.1f"),
    RealKey("Main LOD ", Config.mainLod, 0.4f, 1, "%.2f"),
    RealKey("Mirr LOD ", Config.mirrLod, 0.2f, 0.4f, "%.2f"),
    RealKey("Dust LOD ", Config.dustLod, 0.2f, 1, "%.2f"),
    FourIntsKey("Screen Info ", Config.screenInfo),
    IntKey("TrackEd Speed ", Config.trackEdSpeed, INT_MIN, INT_MAX),
    IntKey("ModelEd Speed ", Config.modelEdSpeed, INT_MIN, INT_MAX),
    MaskKey("Editor Options ", Config.editorOptions, 0x819E),
    MaskKey("Screen Flags ", Config.screenFlags, 0x6F7FC),
    ColourKey("Sun Colour ", Config.sunColour),
    ColourKey("Sky High ", Config.skyHigh),
    ColourKey("Ground ", Config.ground),
    ColourKey("Background ", Config.background),
    ColourKey("Back Texture ", Config.backTexture),
    ColourKey("PEK Dash ", Config.pekDash),
    ColourKey("HP1 Dash ", Config.hp1Dash),
    ColourKey("PE8 Dash ", Config.pe8Dash),
    ColourKey("PHS Dash ", Config.phsDash),
    ColourKey("Split Text ", Config.splitText),
    ColourKey("Clock Text ", Config.clockText),
    ColourKey("Clock Needle ", Config.clockNeedle),
    RealKey("Editor FOV ", Config.editorFov, 10, 120, "%.1f"),
    RealKey("Editor Soft ", Config.editorSoft, 0.1f, 2.5f, "%.2f"),
    RealKey("Button Look ", Config.buttonLook, 30, 90, "%.0f"),
    RealKey("FV Lag ", Config.fvLag, 0.1f, 0.5f, "%.1f"),
    RealKey("FV Height ", Config.fvHeight, 0, 1, "%.1f"),
    RealKey("FV Pitch ", Config.fvPitch, 0, 45, "%.1f"),
    RealKey("FV Dist ", Config.fvDist, 1, 10, "%.1f"),
    IntKey("FV Dir ", Config.fvDir, 0, 1),
    Special(TextKey("Selected Car ", Config.selectedCar), KeySpecial::WelcomeOnly),
    Special(TextKey("Map Name ", SelectedTrack.mapName), KeySpecial::WelcomeOnly),
    NameKey("Ply Name ", Player.name),
    Special(NameKey("Setup Name ", Config.setupName), KeySpecial::WelcomeOnly),
    Special(NameKey("Colours Name ", Config.coloursName), KeySpecial::WelcomeOnly),
    IntKey("Master Port ", Config.masterPort, 1, 65535),
    TextKey("Master Server ", Config.masterServer),
    TextKey("Update Server ", Config.updateServer),
    IntKey("Auto Kick ", Config.autoKick, 0, 3),
    IntKey("Address Name ", Config.addressName, 0, 1),
    TextKey("Server IP ", Config.serverIp),
    TextKey("Server Name ", Config.serverName),
    TextKey("Server Port ", Config.serverPort),
    TextKey("Server Pass ", Config.serverPass),
    TextKey("Game Name ", Config.gameName),
    TextKey("Game IP ", Config.gameIp),
    TextKey("Game Port ", Config.gamePort),
    TextKey("Game Pass ", Config.gamePass),
    TextKey("Game Admin ", Config.gameAdmin),
    Special(TextKey("Language ", LanguageName), KeySpecial::Language),
    TextKey("Find User ", Config.findUser),
    TextKey("Upload Bandwidth ", Config.uploadBandwidth),
    IntKey("Setup Index ", Config.setupIndex, -1, 3),
    IntKey("Colours Index ", Config.coloursIndex, -1, 14),
    IntKey("Lighting ", SelectedTrack.lighting, 0, 3),
    IntKey("Flip ", SelectedTrack.flip, 0, 1),
    IntKey("Config ", SelectedTrack.config, 1, 12),
    IntKey("Race Start ", Config.raceStart, 0, 3),
    RealKey("SCREEN_CX ", Config.screenCx, -0.5f, 0.5f, "%.2f"),
    RealKey("SCREEN_CY ", Config.screenCy, -0.5f, 0.5f, "%.2f"),
    RealKey("SCREEN_XMUL ", Config.screenXmul, 0.5f, 1, "%.2f"),
    RealKey("SCREEN_YMUL ", Config.screenYmul, 0.5f, 1, "%.2f"),
    RealKey("Combined Non Linear ", Config.combinedNonLinear, 0, 1, "%.2f"),
    RealKey("Turn Compensation ", Config.turnCompensation, 0, 1, "%.2f"),
    RealKey("Mouse Non Linear ", Config.mouseNonLinear, 0, 1, "%.2f"),
    RealKey("Steer Smooth ", Config.steerSmooth, 0, 0.95f, "%.2f"),
    RealKey("Speed Steer Reduction WM ", Config.speedSteerReductionWm, 0, 1, "%.2f"),
    RealKey("Half Reduce Speed m/s WM ", Config.halfReduceSpeedWm, 10, 200, "%.2f"),
    RealKey("Speed Steer Reduction KB ", Config.speedSteerReductionKb, 0, 1, "%.2f"),
    RealKey("Half Reduce Speed m/s KB ", Config.halfReduceSpeedKb, 10, 200, "%.2f"),
    IntKey("SMOW_MODES ", Config.smowModes, 1, 3),
    FourIntsKey("INFO_F9 ", Config.presetModes[0]),
    FourIntsKey("INFO_F10 ", Config.presetModes[1]),
    FourIntsKey("INFO_F11 ", Config.presetModes[2]),
    FourIntsKey("INFO_F12 ", Config.presetModes[3]),
    IntKey("Disable Anim View ", Config.disableAnimView, 0, 1),
    IntKey("Driver Pos View ", Config.driverPosView, 0, 1),
    IntKey("Show Names ", Config.showNames, 0, 2),
    IntKey("Show Mouse ", Config.showMouse, 0, 1),
    IntKey("Internal Show ", Config.internalShow, 0, 2),
    IntKey("Show Map ", Config.showMap, 0, 2),
    IntKey("Start Lights ", Config.startLights, 0, 2),
    IntKey("Skill Level ", Config.skillLevel, 0, 4),
    IntKey("Blob Size ", Config.blobSize, 2, 5),
    IntKey("Windowed Link ", Config.windowedLink, 0, 1),
    IntKey("No Trees ", Config.noTrees, 0, 2),
    IntKey("No Flags ", Config.noFlags, 0, 2),
    IntKey("No Rubber ", Config.noRubber, 0, 2),
    IntKey("ALL SPR MPR ", Config.allSprMpr, 0, 2),
    TextKey("Music Dir ", Config.musicDir),
    IntKey("Music Setup ", Config.musicSetup, 0, 1),
    IntKey("Music Game ", Config.musicGame, 0, 1),
    IntKey("Music Replay ", Config.musicReplay, 0, 1),
    RealKey("MUSIC ", Config.musicVolume, 0, 20, "%.1f"),
    RealKey("BEEPS ", Config.beepsVolume, 0, 20, "%.1f"),
    RealKey("CAR_V ", Config.carVolume, 0, 20, "%.1f"),
    RealKey("ECHO_B ", Config.echoBalance, 0, 1, "%.1f"),
    RealKey("SKID_B ", Config.skidBalance, 0, 1, "%.1f"),
    RealKey("WIND_B ", Config.windBalance, 0, 1, "%.1f"),
    RealKey("Sound Delay ", Config.soundDelay, 0.05f, 0.2f, "%.2f"),
    RealKey("Message Size ", Config.messageSize, 0.03f, 0.05f, "%.3f"),
    RealKey("Car Shine ", Config.carShine, 0, 1, "%.2f"),
    IntKey("Music Channel ", Config.musicChannel, INT_MIN, INT_MAX),
    IntKey("Antialiasing ", Config.antialiasing, 0, 16),
    IntKey("Mip Filter ", Config.mipFilter, 0, 16),
    IntKey("Local Skins DDS ", Config.localSkinsDds, 0, 1),
    IntKey("Shadow Mode ", Config.shadowMode, 0, 2),
    IntKey("Lag Prevent ", Config.lagPrevent, 0, 1),
    IntKey("Min Frame Time ", Config.minFrameTime, 10, 100),
    IntKey("Game Limit FPS ", Config.gameLimitFps, 0, 1),
    IntKey("Min Sleep ", Config.minSleep, 1, 20),
    IntKey("Debounce ", Config.debounce, 20, 250),
    IntKey("Half Tex Res ", Config.halfTexRes, 0, 1),
    IntKey("Dedicated Host ", Config.dedicatedHost, 0, 1),
    IntKey("AI Use Ply Setup ", Config.aiUsePlySetup, 0, 1),
    IntKey("AI Use Ply Colours ", Config.aiUsePlyColours, 0, 1),
    IntKey("SPR Auto Save ", Config.sprAutoSave, 0, 2),
    IntKey("MPR Auto Save ", Config.mprAutoSave, 0, 2),
    IntKey("MPR Message Block ", Config.mprMessageBlock, 0, 2),
    IntKey("Options ", Config.options, 1, 9),
    IntKey("Ed Char Size ", Config.edCharSize, 0, 3),
    IntKey("Max Conns ", Config.maxConns, 2, 48),
    IntKey("Modem Type ", Config.modemType, 3, 6),
    IntKey("Packs Per Sec ", Config.packsPerSec, 3, 12),
    IntKey("Cars In Race ", Config.carsInRace, 1, 48),
    IntKey("Cars Per Guest ", Config.carsPerGuest, 0, 3),
    IntKey("Cars Per Host ", Config.carsPerHost, 0, 3),
    IntKey("Admin Slots ", Config.adminSlots, 0, 8),
    MaskKey("MP Rules ", Config.mpRules, 0xFFFFF),
    MaskKey("MP Flags ", Config.mpFlags, 0x3FF),
    Special(MaskKey("MP Filter ", Config.mpFilter, 0xFC), KeySpecial::Presence),
    IntKey("Cars Y ", Config.carsY, INT_MIN, INT_MAX),
    IntKey("Cars N ", Config.carsN, INT_MIN, INT_MAX),
    IntKey("Conn To Master ", Config.connToMaster, 0, 2),
    Special(IntKey("Motrex Mode ", Config.motrexMode, 0, 2), KeySpecial::OutputMode),
    IntKey("Motrex Delay ", Config.motrexDelay, 1, 100),
    TextKey("Motrex IP ", Config.motrexIp),
    TextKey("Motrex Port ", Config.motrexPort),
    IntKey("Motrex ID ", Config.motrexId, 0, 65535),
    Special(IntKey("Dialvex Mode ", Config.dialvexMode, 0, 2), KeySpecial::OutputMode),
    IntKey("Dialvex Delay ", Config.dialvexDelay, 1, 100),
    TextKey("Dialvex IP ", Config.dialvexIp),
    TextKey("Dialvex Port ", Config.dialvexPort),
    IntKey("Dialvex ID ", Config.dialvexId, 0, 65535),
    TextKey("FN_J ", Config.fontNames[0]),
    TextKey("FN_H ", Config.fontNames[1]),
    TextKey("FN_S ", Config.fontNames[2]),
    TextKey("FN_K ", Config.fontNames[3]),
    IntKey("FW_J ", Config.fontWeights[0], 100, 900),
    IntKey("FW_H ", Config.fontWeights[1], 100, 900),
    IntKey("FW_S ", Config.fontWeights[2], 100, 900),
    IntKey("FW_K ", Config.fontWeights[3], 100, 900),
};

} // namespace

// The returned list is the same object on each call and is not changed after it is built.
// ReadConfigFile relies on this: it keeps pointers to single keys until the whole file has been
// read.
const std::vector<ConfigKey>& ConfigKeys() {
    // Copied from the constant table once, at the first call. The copy holds pointers to the
    // settings, not their values, so changes to the settings need no new list.
    static const std::vector<ConfigKey> keys(std::begin(keyTable), std::end(keyTable));
    return keys;
}

// Counts the list and not the table, so a first call here also builds the list.
int ConfigKeyCount() {
    return static_cast<int>(ConfigKeys().size());
}
