// The garage screen ("garage"): the chosen car turning in the middle, its
// colours on the left, its setups on the right, the view rows at the bottom
// left and the nine setup pages below the preview. The choice it edits (the
// car, setup, colours and strategy) lives in the configuration, so it
// outlasts the screen; the screen owns only the preview car and the edited
// copies of the setup and colour records.
//
// Opened by the race setup screen once the session has granted the garage,
// and by the race view when the player went to the pits during a race. It
// leaves on Enter, Esc, Q, X or the back button, saving pending personal
// changes first; a player who left his car in the race takes the car out
// again with the choice made here (his car info through the race's packet
// stream), and the garage waits until the race has it.

#include "screens/garage_local.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet_types.h"
#include "core/base/player_profile.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "platform/keys.h"
#include "presentation/car_draw.h"
#include "presentation/car_fixed_views.h"
#include "presentation/car_forces.h"
#include "presentation/chosen_setup.h"
#include "race/ai_line.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/pit_panels.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_rules.h"
#include "race/session_logic.h"
#include "render/frame.h"
#include "render/view.h"
#include "screens/car_overlays.h"
#include "screens/race_front.h"
#include "screens/screens.h"
#include "screens/setup_preview.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/rows.h"
#include "vehicle/car.h"
#include "vehicle/car_info_file.h"
#include "world/track_path.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

GarageRecord Garage;
int GaragePage = 0;

namespace {

constexpr float kRow = 0.05f;
// The view rows at the bottom left, beside the pages' left column.
constexpr float kViewLeft = -0.98f, kViewLabel = -0.86f, kViewRight = -0.67f, kViewTop = 0.3f;

enum ViewRow : int { RowDriver, RowFuel, RowForce, RowSusp };

// The ways out of the garage while a game runs.
enum LeaveAction : int { ActionRejoin = 1, ActionJoin = 2, ActionSpectate = 3 };

// The force display flag ("Force", key F) and the interface-hidden flag (key
// H): cleared when the garage closes.
bool interfaceHidden = false;

void FreePreviewCar() {
    DestroyCar(Garage.car);
    Garage.car = nullptr;
}

void CloseGarage() {
    SaveSetupIfChanged();
    SaveColoursIfChanged();
    CloseScreen(&Garage.screen);
}

// The player's entry in the running race, with or without a car.
RaceEntry* OwnEntry() {
    return LiveGame() ? FindLocalPlayer(*CurrentRace) : nullptr;
}

void RejoinRefused(const char* text) {
    MessageAdd(text, ColourWarning);
    LogPrintf("garage: rejoin refused, %s", text);
}

// Back into the race: the strategy when it changed, then the car info of
// the choice made here; the race takes the car out of the pit lane when the
// packet comes back, and the garage closes then.
void Rejoin() {
    RaceEntry* entry = OwnEntry();
    if (!entry || JoinCountdownSeconds() >= 0) return;
    if (RaceControl.falseStart) {
        RejoinRefused(UiTexts[TX_3h_falsesta]);
        return;
    }
    if (Garage.strategyChanged) {
        QueuePitPlan(entry->info.id);
        Garage.strategyChanged = 0;
    }
    if (entry->car) {
        CloseScreen(&Garage.screen);
        return;
    }
    if (IsStartBlocked()) {
        RejoinRefused(StartBlockedText);
        return;
    }
    // The entry itself changes only when the packet comes back.
    RaceEntry sent;
    sent.info = entry->info;
    if (!ChosenCarInfo(sent.carInfo) || !SendCarInfoPacket(sent)) return;
    Garage.joinRequested = 1;
    SendPlayerFlagsIfChanged(*entry);
    LogPrintf("garage: rejoin with %s", sent.carInfo.carName);
}

void RunLeaveAction(int action) {
    SaveSetupIfChanged();
    SaveColoursIfChanged();
    if (RaceGuestConnecting()) {
        Garage.pendingAction = action;
        return;
    }
    Garage.pendingAction = 0;
    switch (action) {
    case ActionRejoin:
        Rejoin();
        return;
    case ActionJoin:
        if (RequestJoinRace()) CloseScreen(&Garage.screen);
        return;
    case ActionSpectate:
        if (OwnEntry()) IssuePendingRequest(RequestSpectate, false);
        CloseScreen(&Garage.screen);
        return;
    default:
        return;
    }
}

// Enter, Esc, Q, X and the back button: a player in the race rejoins it,
// anyone else leaves the garage.
void Leave() {
    if (OwnEntry())
        RunLeaveAction(ActionRejoin);
    else
        CloseGarage();
}

void BackButton(Screen*, intptr_t, intptr_t) {
    Leave();
}

void LeaveButton(Screen*, intptr_t, intptr_t action) {
    RunLeaveAction(int(action));
}

// While a game runs: "OK" (rejoin) or "join", which is a plain label with
// the seconds left while the join countdown runs, and "spectate".
void AddRaceButtons(Screen* screen) {
    const bool inRace = OwnEntry() != nullptr;
    const char* first = inRace ? "OK" : "join";
    const UiColour* red = &InterfaceColours.buttonRed;
    char countdown[32];
    if (AppendJoinCountdown(countdown, sizeof countdown, "OK"))
        ButtonAdd(nullptr, -1, 0.85f, -0.75f, 1, 0, GarageText("%s", countdown), 0, 0,
                  ButtonStandard, red, nullptr);
    else
        ButtonAdd(screen, -1, 0.85f, -0.75f, 1, inRace ? ActionRejoin : ActionJoin, first, 0, 0,
                  ButtonStandard, red, LeaveButton);
    ButtonAdd(screen, -0.75f, 0.85f, -0.5f, 1, ActionSpectate, "spectate", 0, 0, ButtonStandard,
              red, LeaveButton);
}

// While the car goes out (or an action waits for a guest): the action's word
// on a button that cannot be pressed, and nothing else.
bool DrawWaiting() {
    if (!Garage.pendingAction && !Garage.joinRequested) return false;
    const char* word = Garage.pendingAction == ActionJoin       ? "join"
                       : Garage.pendingAction == ActionSpectate ? "spectate"
                                                                : "OK";
    ButtonAdd(nullptr, -1, 0.85f, -0.75f, 1, 0, word, 0, 0, ButtonStandard,
              &InterfaceColours.buttonRed, nullptr);
    return true;
}

void OpenCarList(Screen* screen, intptr_t, intptr_t) {
    if (Screen* list = CreateCarListScreen(screen)) SetScreenChild(screen, list);
}

void ViewToggle(Screen*, intptr_t on, intptr_t row) {
    switch (row) {
    case RowDriver:
        if (Garage.driverShown == int(on)) return;
        Garage.driverShown = int(on);
        // The car is loaded again with or without its driver, keeping the
        // chosen setup and colours.
        SaveSetupIfChanged();
        SaveColoursIfChanged();
        LoadGarageCar();
        return;
    case RowFuel:
        Garage.fuelShown = int(on);
        return;
    case RowForce:
        CarForceView = on != 0;
        return;
    case RowSusp:
        Garage.suspensionView = int(on);
        return;
    default:
        return;
    }
}

void Turn(Screen*, intptr_t, intptr_t rotation) {
    if (Input.ctrlHeld && Input.shiftHeld) {
        static constexpr uint16_t Headings[3] = {0, 0x2000, 0xE000};
        Garage.previewHeading = Headings[std::clamp(int(rotation), 0, 2)];
        Garage.rotation = 0;
        return;
    }
    Garage.rotation = int(rotation);
}

void Drop(Screen*, intptr_t, intptr_t) {
    if (Garage.car) DropPreviewCar(*Garage.car, Garage.dropPosition);
}

void ViewRowButtons(Screen* screen, float y, int row, const char* label, const char* off,
                    const char* on, bool state) {
    FrontLabel(kViewLeft, y, kViewLabel, y + kRow, label, PanelLabelLeft);
    const float middle = (kViewLabel + kViewRight) / 2;
    const UiColour* lit = &InterfaceColours.buttonGreen;
    const UiColour* unlit = &InterfaceColours.buttonCol;
    // The row travels in the value; the press code is not needed.
    ButtonAdd(screen, kViewLabel, y, middle, y + kRow, row, off, 0, 0, ButtonPlain,
              state ? unlit : lit, [](Screen* s, intptr_t, intptr_t r) { ViewToggle(s, 0, r); });
    ButtonAdd(screen, middle, y, kViewRight, y + kRow, row, on, 0, 0, ButtonPlain,
              state ? lit : unlit, [](Screen* s, intptr_t, intptr_t r) { ViewToggle(s, 1, r); });
}

void DrawViewRows(Screen* screen) {
    float y = kViewTop;
    ViewRowButtons(screen, y, RowDriver, "Driver", "Out", "In", Garage.driverShown);
    ViewRowButtons(screen, y += kRow, RowFuel, "Fuel", "Out", "In", Garage.fuelShown);
    ViewRowButtons(screen, y += kRow, RowForce, "Force", "Off", "On", CarForceView != 0);
    ViewRowButtons(screen, y += kRow, RowSusp, "Susp", "Off", "On", Garage.suspensionView);
    y += kRow;
    const UiColour* colour = &InterfaceColours.buttonCol;
    if (Garage.rotation) {
        ButtonAdd(screen, kViewLeft, y, kViewRight, y + kRow, 0, "Stop", 0, 0, ButtonPlain, colour,
                  Turn);
    } else {
        const float middle = (kViewLeft + kViewRight) / 2;
        ButtonAddSymbol(screen, kViewLeft, y, middle, y + kRow, 1, "\x8B", 0, 0, ButtonPlain,
                        colour, Turn);
        ButtonAddSymbol(screen, middle, y, kViewRight, y + kRow, 2, "\x9B", 0, 0, ButtonPlain,
                        colour, Turn);
    }
    y += kRow;
    ButtonAdd(screen, kViewLeft, y, kViewRight, y + kRow, 0, "Drop", 0, 0, ButtonPlain, colour,
              Drop);
}

// The fuel the computer drivers' line of this car uses per lap on the loaded
// track, in litres; 0 without a track with a path or without the line.
float FuelPerLap(const Car& car) {
    const TrackWorld* w = CurrentWorld;
    if (!w || w->stage != 0 || w->failed || !w->routeInfo || w->routeInfo->nodes.empty()) return 0;
    char code[8], file[64];
    FormatWorldTrackCode(w, code);
    KnwFileName(file, sizeof file, code, car.carCode);
    AILine line;
    if (AILineLoad(line, file, int(w->routeInfo->nodes.size())) != KnowledgeOk) return 0;
    return line.lapFuel > 0 ? line.lapFuel : 0;
}

void RunCountdowns() {
    if (Garage.skinRefreshCountdown > 0 && --Garage.skinRefreshCountdown == 0) RebuildCarSkin();
    if (Garage.wheelRebuildCountdown > 0 && --Garage.wheelRebuildCountdown == 0) RebuildCarSkin();
}

void DrawPreview() {
    Car* car = Garage.car;
    if (!car) return;
    // The suspension view shows the car's live state: it runs in real time.
    if (Garage.suspensionView) CatchUpPreviewCar(*car, Timing.gameMs);
    if (Frame.skip) return;
    if (!Timing.windowInactive) {
        const int step = 4 * Timing.gameMs;
        if (Garage.rotation == 1) Garage.previewHeading = uint16_t(Garage.previewHeading + step);
        if (Garage.rotation == 2) Garage.previewHeading = uint16_t(Garage.previewHeading - step);
    }
    CarSetFuelPercent(*car, Garage.fuelShown ? Config.strategy.fuelStart : 0);
    car->colour = Garage.editedColours;
    // The live suspension view in place of the turning car: the front axle
    // above the rear.
    if (Garage.suspensionView) {
        // Left of the axles the car from the front and from its side, placed
        // in the whole screen.
        Preview = PreviewArea{};
        DrawCarFixedViews(*car);
        DrawSuspensionView(*car, 1, -0.2f, -0.96f, 0.9f, 0.66f);
        DrawSuspensionView(*car, 0, -0.2f, -0.28f, 0.9f, 0.66f);
        return;
    }
    // The preview fills the middle between the two lists, above the pages.
    Preview.centreX = -0.06f;
    Preview.centreY = -0.3f;
    Preview.widthFraction = 0.5f;
    Preview.heightFraction = 0.55f;
    DrawCarPreview(*car, Garage.previewHeading, Garage.previewLightTurn, 0, 0, 0.3f, 7.0f, 1.0f);
}

Screen* GarageClosed() {
    FreePreviewCar();
    FileListClear(Garage.setupFiles);
    FileListClear(Garage.colourFiles);
    CarForceView = 0;
    ScreenModePop();
    if (!Garage.firstStartMode && SaveConfigurationFiles) SaveConfigurationFiles();
    LogLine("garage: closed");
    Garage = GarageRecord{};
    // The screen beneath draws again at once, so its buttons are there for
    // the next click.
    ScreenAnimating = true;
    return nullptr;
}

Screen* GarageFrame(Screen* screen) {
    if (!screen->alive) return GarageClosed();
    // The preview turns and the car list or a dialog may come and go: the
    // garage draws every frame.
    ScreenAnimating = true;
    if (Garage.skipFrame) {
        Garage.skipFrame = 0;
        return screen;
    }
    if (PollSkinConversion(screen)) return screen;
    if (Garage.pendingAction && !RaceGuestConnecting()) RunLeaveAction(Garage.pendingAction);
    RunScreenChild(screen);
    if (screen->child) return screen;
    TakePickedSkin(screen);
    if (ScreenPoll(screen)) return screen;
    Garage.textCount = 0;
    if (Garage.joinRequested) {
        // The race has the car again, or the player left the race meanwhile.
        const RaceEntry* entry = OwnEntry();
        if (!entry || entry->car) {
            LogLine(entry ? "garage: back in the race" : "garage: no longer in the race");
            CloseScreen(screen);
            return screen;
        }
    }
    if (!Config.selectedCar[0] && !Garage.car) {
        CloseScreen(screen);
        return screen;
    }
    if (strcasecmp(Config.selectedCar, Garage.loadedCarName) != 0) {
        Config.setupIndex = 0;
        Config.setupName[0] = 0;
        LoadGarageCar();
        if (screen->child) return screen;
    }
    if (!Garage.suspensionView) DrawScreenTitle(Config.selectedCar, 0, false);
    if (DrawWaiting()) {
        DrawPreview();
        return screen;
    }
    if (!Garage.firstStartMode) {
        ButtonAdd(screen, -0.15f, -0.95f, 0.05f, -0.87f, 0, "Car", 0, 0, ButtonStandard,
                  &InterfaceColours.buttonGreen, OpenCarList);
        if (LiveGame())
            AddRaceButtons(screen);
        else
            AddStandardButton(screen, 0, BackButton, nullptr);
    }
    RunCountdowns();
    if (!interfaceHidden) {
        if (!Garage.suspensionView) DrawColoursList(screen);
        DrawViewRows(screen);
        if (!Garage.firstStartMode) DrawGaragePages(screen);
        DrawSetupsList(screen);
    }
    DrawPreview();
    return screen;
}

void GarageKey(Screen* screen, int key) {
    if (screen->child || Garage.firstStartMode || Garage.joinRequested || Garage.pendingAction)
        return;
    switch (key) {
    case 13:
    case 27:
    case 'Q':
    case 'X':
        Leave();
        return;
    case ' ':
        Drop(screen, 0, 0);
        return;
    case 'F':
        CarForceView = !CarForceView;
        return;
    case 'H':
        interfaceHidden = !interfaceHidden;
        return;
    case 'O':
        if (Garage.car && WriteCarInfoFile(*Garage.car))
            MessageAdd("Car info output to RAF folder", ColourInfo);
        return;
    case 'T':
    case platform::VkSlash:
    case platform::VkDivide:
        ScreenDefaultKey(screen, key);
        return;
    default:
        return;
    }
}

} // namespace

const char* GarageText(const char* format, ...) {
    const int slot = Garage.textCount < int(std::size(Garage.texts))
                         ? Garage.textCount++
                         : int(std::size(Garage.texts)) - 1;
    char* out = Garage.texts[slot];
    va_list args;
    va_start(args, format);
    std::vsnprintf(out, sizeof Garage.texts[0], format, args);
    va_end(args);
    return out;
}

void GarageMessage(const char* text) {
    LogPrintf("garage: message %s", text);
    ShowMessage(&Garage.screen, text);
}

void RebuildCarSkin() {
    Car* car = Garage.car;
    if (!car) return;
    if (car->graphics && CarHooks.freeGraphics) CarHooks.freeGraphics(car->graphics);
    car->graphics = nullptr;
    FindColourSlots(*car);
}

void LoadGarageCar() {
    FreePreviewCar();
    BoundedCopy(Garage.loadedCarName, Config.selectedCar, sizeof Garage.loadedCarName);
    const char* code = CarShortName(Config.selectedCar);
    BoundedCopy(Garage.carCode, code ? code : "", sizeof Garage.carCode);
    Garage.setupsFirstRow = Garage.coloursFirstRow = 0;
    RescanGarageFiles();
    PlayerCarEntry* entry = code ? PlayerCarSettingsByCode(code) : nullptr;
    Config.coloursIndex = entry ? entry->colourIndex : 0;
    BoundedCopy(Config.coloursName, entry ? entry->colourName : "", sizeof Config.coloursName);
    CarSetup setup;
    LoadCarSetupFile(setup, Garage.carCode);
    ColourConfig colours;
    if (LoadCarColoursFile(colours, Garage.carCode)) ClearCarColourChoice(entry);

    char line[96];
    std::snprintf(line, sizeof line, "Garage : data\\veh\\%s.veh", Garage.carCode);
    // For the log and the information lines, not a message for every player.
    MessageAddInfo(line, ColourInfo);
    LogLine(line);
    CarReadOptions options;
    options.driverModel = Garage.driverShown ? PlayerProfile.driverFigure : -1;
    options.setupChoice = Config.setupIndex;
    options.setupRecord = &setup;
    options.colourChoice = Config.coloursIndex;
    options.colourRecord = &colours;
    Car* car = code ? CreateCarFromFile(code, options) : nullptr;
    Garage.car = car;
    if (!car) {
        Config.setupIndex = 0;
        Garage.editedSetup = CarSetup{};
        Garage.editedColours = ColourConfig{};
        OpenCarList(&Garage.screen, 0, 0);
        return;
    }
    car->previewCar = 1;
    CarResetState(*car);
    Garage.dropPosition = car->position;
    Config.setupIndex = car->setupIndex;
    Garage.editedSetup = car->setup;
    Garage.editedColours = car->colour;
    Garage.setupChanged = Garage.coloursChanged = 0;
    Garage.fuelPerLap = FuelPerLap(*car);
    FindColourSlots(*car);
    LogPrintf("garage: car %s, %.0f kg, setup %d%s%s, %d personal setups", Garage.carCode,
              double(car->massModel.mass), Config.setupIndex, Config.setupIndex == -1 ? " " : "",
              Config.setupName, Garage.setupFiles.count);
}

bool ChosenCarInfo(CarInfo& out) {
    const char* code = CarShortName(Config.selectedCar);
    if (!code) return false;
    out = CarInfo{};
    BoundedCopy(out.carName, Config.selectedCar, sizeof out.carName);
    static_assert(sizeof(ColourConfig) == sizeof out.colour);
    if (Garage.screen.alive && Garage.car &&
        strcasecmp(Garage.loadedCarName, Config.selectedCar) == 0) {
        out.setup = Garage.editedSetup;
        std::memcpy(out.colour, &Garage.editedColours, sizeof out.colour);
        return true;
    }
    CarSetup setup;
    LoadCarSetupFile(setup, code);
    ColourConfig colours;
    LoadCarColoursFile(colours, code);
    CarReadOptions options;
    options.setupChoice = Config.setupIndex;
    options.setupRecord = &setup;
    options.colourChoice = Config.coloursIndex;
    options.colourRecord = &colours;
    Car* car = CreateCarFromFile(code, options);
    if (!car) return false;
    out.setup = car->setup;
    std::memcpy(out.colour, &car->colour, sizeof out.colour);
    DestroyCar(car);
    return true;
}

Screen* CreateGarageScreen(Screen* parent, int firstStart) {
    if (Garage.screen.alive) return nullptr;
    Garage = GarageRecord{};
    InitScreen(&Garage.screen, parent, GarageFrame, GarageKey, ScreenDefaultMouse, "garage", 1);
    Garage.firstStartMode = firstStart;
    if (!firstStart && GameMode == GameNone) Garage.skipFrame = 1;
    ScreenModePush(1);
    LogLine("garage: opened");
    if (CarShortName(Config.selectedCar))
        LoadGarageCar();
    else
        OpenCarList(&Garage.screen, 0, 0);
    ShowScreen(&Garage.screen);
    return &Garage.screen;
}

Screen* GarageScreen() {
    return Garage.screen.alive ? &Garage.screen : nullptr;
}

void GarageCarChosen(const char* name) {
    if (!Garage.screen.alive || !name) return;
    SaveSetupIfChanged();
    SaveColoursIfChanged();
    BoundedCopy(Config.selectedCar, name, sizeof Config.selectedCar);
}
