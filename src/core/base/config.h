#pragma once
// User settings. The file settings are read from "cfg.txt" at start and written
// back at shut-down and when an options screen saves; the member initialisers
// are the built-in defaults. The graphics card settings live in "card_cfg.txt"
// and the update setting in "update_cfg.txt".

#include <cstdint>

// A display mode as the settings store it.
struct ModeSetting {
    int is16Bit = 0;     ///< 1 for a 16-bit colour mode
    int refreshRate = 0; ///< Hz, 0 for the adapter's default
    int width = 0;
    int height = 0;
};

struct RgbColour {
    uint8_t r, g, b;
};

// The strategy record: fuel at the start and at pit stops, tyre wear limit.
struct StrategySettings {
    uint8_t fuelStart = 50; ///< percent
    uint8_t fuelPit = 30;   ///< percent
    uint8_t tyreLimit = 30;
    uint8_t strategy = 1;
};

// The layout editor's "Place objects" bit of ConfigSettings::screenFlags;
// every game starts with it clear.
constexpr int ScreenPlaceObjects = 0x20;

struct ConfigSettings {
    int startWindowed = 0;
    int welcomeZ = 1;             ///< 1 until the first-start screens have run
    int window[4] = {0, 0, 0, 0}; ///< client area left, top, right, bottom (screen pixels)
    int showFps = 1;
    int skyRes = 2;
    int mirrorInternal = 1;
    int clocksInternal = 1;
    int clocksExternal = 0;
    int controlType = 0;
    int steerKb = 0;
    int nextShot = 1;
    float thrBrkRate = 6;
    float kbSteerRate = 0.4f;
    float kbReturnRate = 0.2f;
    float kbFastMul = 2;
    float kbSlowMul = 0.5f;
    float kbLimitMul = 0.8f;
    int updatePath = 2;
    int replaySkins = 1;
    int ffStepNum = 256;
    float ffStrength = 50;
    StrategySettings strategy;
    int mpSpeedupOpt = 1;
    int autoGetSkins = 1;
    int helmetSkins = 1;
    // The skin server the downloads ask (its name and HTTP port).
    char skinServer[40] = "skins.invalid";
    int skinPort = 80;
    int instantLook = 0;
    int steerLook = 0;
    float steerLookAmount = 1;
    float steerLookReduce = 0;
    float tiltDpg = 1.5f;
    float lspg = 0;
    float fspg = 0;
    float vspg = 0;
    float cameraDelay = 1;
    float mpDrawDist = 160;
    float dynamicLod = 0.5f;
    float rubberLay = 0.6f;
    float rubberDark = 0.8f;
    int hazeEffect = 1;
    int testShadows = 0;
    int verticalSync = 0;
    float mip[4] = {-1, -2, -3, -4}; ///< "MIP_0".."MIP_3"
    float mainLod = 0.8f;
    float mirrLod = 0.3f;
    float dustLod = 1;
    ModeSetting screenInfo; ///< the wanted full-screen mode
    int trackEdSpeed = 65536;
    int modelEdSpeed = 65536;
    int editorOptions = 0;
    int screenFlags = 0xD200; ///< 0x100 clip the cursor in a window, 0x200 in full screen
    RgbColour sunColour = {255, 255, 255};
    RgbColour skyHigh = {150, 160, 200};
    RgbColour ground = {100, 100, 100};
    RgbColour background = {30, 30, 30};
    RgbColour backTexture = {100, 100, 100};
    RgbColour pekDash = {64, 96, 128};
    RgbColour hp1Dash = {48, 48, 255};
    RgbColour pe8Dash = {200, 32, 32};
    RgbColour phsDash = {96, 128, 96};
    RgbColour splitText = {200, 200, 200};
    RgbColour clockText = {200, 200, 200};
    RgbColour clockNeedle = {200, 32, 32};
    float editorFov = 60; ///< degrees
    float editorSoft = 0.3f;
    float buttonLook = 45;
    float fvLag = 0.1f;
    float fvHeight = 0.5f;
    float fvPitch = 12;
    float fvDist = 6;
    int fvDir = 1;
    char selectedCar[32] = {};
    char setupName[16] = {};
    char coloursName[16] = {};
    int masterPort = 29339;
    char masterServer[64] = {}; ///< no master server is provided: empty until set
    char updateServer[80] = {}; ///< "server[:port]/path/" of update files; none by default
    int autoKick = 3;
    int addressName = 1;
    char serverIp[16] = "0.0.0.0";
    char serverName[32] = {};
    char serverPort[8] = "63392";
    char serverPass[16] = {}; ///< secret
    char gameName[32] = {};
    char gameIp[16] = "auto";
    char gamePort[8] = "63392";
    char gamePass[16] = {};  ///< secret
    char gameAdmin[16] = {}; ///< secret
    char findUser[24] = {};
    char uploadBandwidth[8] = "128";
    int setupIndex = 0;
    int coloursIndex = 0;
    int raceStart = 1;
    float screenCx = 0;
    float screenCy = 0;
    float screenXmul = 1;
    float screenYmul = 1;
    float combinedNonLinear = 0;
    float turnCompensation = 1;
    float mouseNonLinear = 0.8f;
    float steerSmooth = 0;
    float speedSteerReductionWm = 0;
    float halfReduceSpeedWm = 50; ///< m/s
    float speedSteerReductionKb = 1;
    float halfReduceSpeedKb = 50; ///< m/s
    int smowModes = 3;
    ModeSetting presetModes[4]; ///< "INFO_F9".."INFO_F12"
    int disableAnimView = 1;
    int driverPosView = 0;
    int showNames = 0;
    int showMouse = 0;
    int internalShow = 1;
    int showMap = 2;
    int startLights = 2;
    int skillLevel = 4;
    int blobSize = 3;
    int windowedLink = 1;
    int noTrees = 1;
    int noFlags = 1;
    int noRubber = 1;
    int allSprMpr = 0;
    char musicDir[80] = "data\\ogg";
    int musicSetup = 1;
    int musicGame = 0;
    int musicReplay = 0;
    float musicVolume = 10; ///< "MUSIC"
    float beepsVolume = 10; ///< "BEEPS"
    float carVolume = 15;   ///< "CAR_V"
    float echoBalance = 0.5f;
    float skidBalance = 0.5f;
    float windBalance = 0.5f;
    float soundDelay = 0.1f; ///< s
    float messageSize = 0.04f;
    float carShine = 1;
    int musicChannel = 3;
    int antialiasing = 0;
    int mipFilter = 1; ///< 0, 1, 2, 4, 8 or 16
    int localSkinsDds = 1;
    int shadowMode = 2;
    int lagPrevent = 1;
    int minFrameTime = 10; ///< ms
    int gameLimitFps = 1;
    int minSleep = 1;  ///< ms
    int debounce = 40; ///< ms
    int halfTexRes = 0;
    int dedicatedHost = 0;
    int aiUsePlySetup = 0;
    int aiUsePlyColours = 0;
    int sprAutoSave = 1;
    int mprAutoSave = 1;
    int mprMessageBlock = 0;
    int options = 1;
    int edCharSize = 1;
    int maxConns = 4;
    int modemType = 0;
    int packsPerSec = 4;
    int carsInRace = 4;
    int carsPerGuest = 1;
    int carsPerHost = 1;
    int adminSlots = 0;
    int mpRules = 0xFFFFF; ///< cars allowed when hosting, bit i for car row i + 1
    int mpFlags = 0x23;    ///< the host's yes/no options
    int mpFilter = 0;
    int carsY = 0;
    int carsN = 0;
    int connToMaster = 1; ///< 0 no, 1 yes, 2 hidden
    int motrexMode = 0;   ///< 3 (started by Telvex) is written as 0
    int motrexDelay = 1;
    char motrexIp[16] = "0.0.0.0";
    char motrexPort[8] = "0";
    int motrexId = 0;
    int dialvexMode = 0;
    int dialvexDelay = 1;
    char dialvexIp[16] = "0.0.0.0";
    char dialvexPort[8] = "0";
    int dialvexId = 0;
    char fontNames[4][64] = {};                ///< "FN_J", "FN_H", "FN_S", "FN_K"
    int fontWeights[4] = {600, 600, 600, 600}; ///< "FW_J".."FW_K", 100..900

    // Not stored in "cfg.txt".
    int menuFrameTime = 25; ///< ms; the host list lowers it to 10 while listing
    int textureSizeLimit = 4096;
    int allow2xBlend = 1;
    int allowMultiTexture = 1;
    int showResultsMode = 1; ///< 0 no, 1 auto, 2 yes
    int presetModeIndex[4] = {-1, -1, -1, -1};
    int fullScreenModeIndex = -1;
    int maxAnisotropy = 2;
    float lodFactor = 1.25f;      ///< 1 / "Main LOD" when loaded; each frame sets it again
    float editorViewScale = 1.0f; ///< 2 tan("Editor FOV" pi / 360)
    char musicFileTemplate[96] = "data\\ogg\\%s.ogg";

    // "card_cfg.txt".
    int adapterSelect = 0; ///< 0..7
    int zbdSelect = -1;    ///< depth-buffer choice, -1 lets the render engine choose
    int simpleTrack = 0;   ///< 0..2

    // "update_cfg.txt".
    int updateSetting = 1; ///< 0..255
};

// Program lifetime: read at start-up, written back at shut-down.
extern ConfigSettings Config;

// The player's identity; its name is "Ply Name", its number plate is kept in
// the player profile.
struct PlayerIdentity {
    char name[24];
    char plate[8]; ///< not zero-terminated when all 8 characters are used
};
// Program lifetime: read with the settings.
extern PlayerIdentity Player;

// What the graphics device can do, filled by the render engine.
struct GraphicsCaps {
    int maxTextureSize = 0;
    int maxAnisotropy = 0;
    bool multiTexture = false;
    bool blend2x = false;
    bool shadows = false;
    bool dynamicTextures = false;
    bool compressedTextures = false;
};
