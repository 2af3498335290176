#pragma once
// The garage's record and the parts of it its files share: the screen and
// preview (garage_screen.cpp), the setups and colours with their files
// (garage_files.cpp) and the nine setup pages (garage_pages.cpp).

#include "core/base/file_list.h"
#include "core/base/fixed_math.h"
#include "render/model/colour_config.h"
#include "screens/garage.h"
#include "ui/screen.h"
#include "vehicle/car_setup.h"

#include <cstdint>

struct Car;

// Personal names are typed into boxes of this many bytes (15 characters and
// the terminator): a 16-character name could be written but never chosen.
constexpr int kTypedNameBytes = 16;
constexpr int kGaragePages = 9;

struct GarageRecord {
    Screen screen;
    uint16_t previewHeading = 0xC000;
    uint16_t previewLightTurn = 50062;
    char loadedCarName[96] = {};
    char carCode[8] = {};
    int rotation = 0;
    int pendingAction = 0; ///< a LeaveAction held back while a guest connects
    int setupChanged = 0;
    int coloursChanged = 0;
    int strategyChanged = 0;
    int firstStartMode = 0;
    int skipFrame = 0;
    int driverShown = 0;
    int fuelShown = 0;
    int suspensionView = 0;
    int skinRefreshCountdown = 0;
    int wheelRebuildCountdown = 0;
    int joinRequested = 0;   ///< the car went out: the garage waits for the race to take it
    int waitingForSkins = 0; ///< the skin picker waits for the skin conversion
    int setupsFirstRow = 0;
    int coloursFirstRow = 0;
    float fuelPerLap = 0;
    FileList setupFiles;
    FileList colourFiles;
    CarSetup editedSetup = {};
    ColourConfig editedColours = {};
    Car* car = nullptr;         ///< the preview car, owned; null when none is loaded
    FixedVector dropPosition{}; ///< where the preview car stood when loaded ("Drop")
    bool bodySlots[4] = {};
    bool wheelSlots[4] = {};
    // Texts of this frame's buttons, which keep pointers until they are drawn.
    char texts[96][96] = {};
    int textCount = 0;
};
// Alive from CreateGarageScreen until its frame sees it closed; Garage.screen
// alive tells whether the garage is open.
extern GarageRecord Garage;
// The setup page shown, 0..8; kept between openings (program lifetime).
extern int GaragePage;

// A text that lives until the frame's buttons are drawn.
const char* GarageText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message box on the garage, also logged.
void GarageMessage(const char* text);

// The preview car from the choice state (garage_screen.cpp).
void LoadGarageCar();
void RebuildCarSkin();

// Setups and colours (garage_files.cpp).
void RescanGarageFiles();
void LoadSelectedSetup();
void LoadSelectedColours();
void SaveSetupIfChanged();
void SaveColoursIfChanged();
void SelectPersonalColours(const char* name);
void FindColourSlots(const Car& car);
void DrawSetupsList(Screen* screen);
void DrawColoursList(Screen* screen);
void OpenSkinPicker(Screen* screen, bool newColours);
// While the skins the picker needs are being converted: one more this frame,
// and the picker once the last is done; false when none are waiting.
bool PollSkinConversion(Screen* screen);
// A skin the picker handed over is used once the picker has closed.
void TakePickedSkin(Screen* screen);
// The page callbacks that the garage decides on.
void OnSetupChanged(Screen* screen, intptr_t, intptr_t);
void OnBodyColourChanged(Screen* screen, intptr_t, intptr_t);
void OnWheelColourChanged(Screen* screen, intptr_t, intptr_t);
void OnTyreChoice(Screen* screen, intptr_t, intptr_t value);
void OnDifferentialChoice(Screen* screen, intptr_t, intptr_t value);
void OnConfigurationChoice(Screen* screen, intptr_t, intptr_t value);
void OnPassengerChoice(Screen* screen, intptr_t, intptr_t value);
void OnSetupFlag(Screen* screen, intptr_t, intptr_t value);
void OnSkinButton(Screen* screen, intptr_t, intptr_t);
void OnStrategyChanged(Screen* screen, intptr_t, intptr_t);

// The tab bar and the current page (garage_pages.cpp).
void DrawGaragePages(Screen* screen);
