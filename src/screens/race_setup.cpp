// The race setup screen ("setup"): where a single-player race or a
// hot-lapping session is put together on the loaded track before it starts.
// It shows the track, the chosen car (its "Garage" row opens the car list),
// the skill level, the start grid with the local driver and the computer
// drivers, and the race settings with their "-" and "+"
// buttons beside "GO". The settings and the ready state travel as frame
// packets through the session (one connection offline), whose net frames
// this screen runs while no game does; once every connection is ready the
// race starts in the race view, a child of this screen, and the screen shows
// again when that race ends.
//
// The start grid "cfg" (data\grids\cfg.rac) is loaded when a single-player
// setup opens and saved whole when it closes; hot lapping neither reads nor
// writes it. The grid's "save" and "load" keep other grids by name in the
// same folder. When no track is loaded yet, the chosen one is loaded here and
// the grid waits for it. Once the track is ready (and again whenever another
// track or configuration is chosen) its newest layout goes out through the
// session like any layout load, or the track-ready packet when there is none.
#include "screens/front_end.h"
#include "screens/garage.h"
#include "screens/host_screens.h"
#include "screens/race_display.h"
#include "screens/race_front.h"
#include "screens/screens.h"
#include "screens/setup_preview.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/frame_timing.h"
#include "core/base/input.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/packet_types.h"
#include "core/base/player_profile.h"
#include "core/base/small_files.h"
#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "external/external.h"
#include "external/telvex_buttons.h"
#include "net/host_commands.h"
#include "net/join_in_progress.h"
#include "net/net.h"
#include "net/track_change.h"
#include "net/transport.h"
#include "platform/keys.h"
#include "presentation/chosen_setup.h"
#include "race/car_choice.h"
#include "race/game_session.h"
#include "race/grid_packets.h"
#include "race/layout_net.h"
#include "race/outside_reports.h"
#include "race/race.h"
#include "race/race_grid.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_record.h"
#include "race/race_settings.h"
#include "race/race_start.h"
#include "render/frame.h"
#include "ui/dialogs.h"
#include "ui/file_picker.h"
#include "ui/ui.h"
#include "world/layout_file.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

struct SetupScreenRecord {
    Screen screen;
    bool hotLapping = false;
    bool gridPending = false; ///< the grid and settings wait for the track
    bool startPending = false;
    bool raceRunning = false; ///< the race view is the child
    bool garageOpen = false;  ///< the garage is the child
    int enterAction = 0;      ///< 2 ready, set while drawing
    // The track whose layout was last sent: another world, configuration or
    // direction (or light scheme) sends the layout again.
    const TrackWorld* layoutWorld = nullptr;
    int layoutConfig = 0, layoutReversed = 0, layoutScheme = 0;
    // The buttons keep pointers to their texts until the frame is drawn.
    char qualifyText[32] = {}, lengthText[32] = {}, windText[32] = {};
    char ownName[25] = {}, gridHeader[48] = {}, lightText[40] = {}, carName[32] = {};
    char names[MaxRacePlayers][25] = {};
};
SetupScreenRecord setup; // alive from CreateRaceSetupScreen until its frame sees it closed

// The computer-driver name tried first (program lifetime).
int nextAIName = 0;

const char* const SkillNames[5] = {"NEWBIE", "LEARNER", "OK", "QUICK", "PRO"};
const char* const PlayerTypeWords[4] = {"local", "remote", "ai (L)", "ai (R)"};

enum SetupButtonId : int {
    SetupBack = 1,
    SetupGarage = 2,
    SetupTrack = 3,
    SetupLeave = 4, ///< online: asks first
};

void Notice(const char* text) {
    UiMessage(text, ColourInfo);
}

int NextPlayerId(const RaceRecord& race) {
    int id = 1;
    for (int i = 0; i < race.playerCount; ++i) id = std::max(id, race.slots[i].info.id + 1);
    return id;
}

// The player's chosen car, or the first of the table when none is chosen.
const char* ChosenCarName() {
    return CarIndex(Config.selectedCar) >= 0 ? Config.selectedCar : CarNameTable[0].fullName;
}

} // namespace

bool ApplyChosenCar(CarInfo& car) {
    // The chosen car with the setup and colours the garage chose for it, built
    // in or personal; the first car of the table as it comes without a choice.
    if (CarIndex(Config.selectedCar) >= 0) return ChosenCarInfo(car);
    return ApplyCarChoice(car, ChosenCarName());
}

namespace {

bool AddLocalDriver(RaceRecord& race) {
    if (FindLocalPlayer(race) || RaceFull(race)) return false;
    PlayerInfo info;
    FillLocalPlayerInfo(info, nullptr);
    info.id = uint8_t(NextPlayerId(race));
    int slot = NewPlayerSlot(race, info);
    if (slot < 0) return false;
    if (!ApplyChosenCar(race.slots[slot].carInfo)) {
        RemovePlayer(race, slot);
        return false;
    }
    return true;
}

// Every local driver on the grid drives the player's chosen car.
void TakeChosenCar(RaceRecord& race) {
    const char* name = ChosenCarName();
    for (int i = 0; i < race.playerCount; ++i) {
        RaceEntry& e = race.slots[i];
        if (e.info.type == PlayerLocalDriver && std::strcmp(e.carInfo.carName, name) != 0)
            ApplyCarChoice(e.carInfo, name);
    }
}

void AfterGridLoaded(RaceRecord& race) {
    TakeChosenCar(race);
    for (int i = 0; i < race.playerCount; ++i) ReportOutside(OutsideEvent::NewPlayer, i);
    SetQualifyingMinutes(race.qualifyingMinutes);
    SetRaceLengthCode(race.lengthCode);
    SetRaceWind(race.wind);
}

// The grid and settings of a new setup once the track is loaded.
void TakeGrid() {
    RaceRecord* race = CurrentRace;
    TrackWorld* w = CurrentWorld;
    if (!race || !w) return;
    setup.gridPending = false;
    const int configs = std::max(int(w->configs.size()), 1);
    SelectedTrack.config = std::clamp(SelectedTrack.config, 1, configs);
    SelectedTrack.flip = std::clamp(SelectedTrack.flip, 0, 1);
    if (SessionIsOnline()) {
        // Online the grid is the session's: the host asks for its own
        // driver's place like any guest; a guest took the host's grid with
        // the join and joins the race by its "join race".
        if (SessionIsHosting() && !FindLocalPlayer(*race)) RequestAddPlayer();
    } else if (setup.hotLapping) {
        while (race->playerCount > 0) RemovePlayer(*race, race->playerCount - 1);
        SetQualifyingMinutes(0);
        SetRaceLengthCode(0);
        SetRaceWind(0);
        AddLocalDriver(*race);
    } else if (FileExists("data\\grids\\cfg.rac") && LoadRaceGrid(*race, "cfg", true)) {
        AfterGridLoaded(*race);
    } else {
        if (w->routeInfo) SetRaceLengthCode(3);
        AddLocalDriver(*race);
    }
    BoundedCopy(race->trackName, w->longName, sizeof race->trackName);
    race->configuration = w->config;
    race->variant = w->reversed;
    race->lightScheme = w->scheme;
    race->qualifyingMinutes = uint8_t(QualifyingMinutes());
    SetRaceLength(*race, RaceLengthCode());
    race->wind = uint8_t(RaceWind());
    LogPrintf("setup: %s, qualifying %d, length %d, wind %d, %d players", w->longName,
              race->qualifyingMinutes, race->lengthCode, race->wind, race->playerCount);
}

bool RaceStarting() {
    return RaceControl.kind != SessionNone || setup.startPending;
}

// From the chosen index on, the first computer-driver name that is neither
// the player's nor one on the grid.
bool PickFreeAIName(const RaceRecord& race) {
    for (int tried = 0; tried < AINameCount; ++tried) {
        int i = (nextAIName + tried) % AINameCount;
        const char* name = AINames[i].name;
        bool taken = strcasecmp(name, Player.name) == 0;
        for (int e = 0; e < race.playerCount && !taken; ++e)
            taken = strncasecmp(race.slots[e].info.name, name, sizeof race.slots[e].info.name) == 0;
        if (taken) continue;
        nextAIName = i;
        return true;
    }
    return false;
}

void AddAIDriver(Screen*, intptr_t, intptr_t) {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    if (RaceStarting()) return Notice("A race is in progress");
    if (RaceFull(*race) || !PickFreeAIName(*race)) return;
    int slot = -1;
    if (const char* problem = AddComputerDriver(AINames[nextAIName].name, &slot)) UiNotice(problem);
}

void JoinRace(Screen*, intptr_t, intptr_t) {
    RaceRecord* race = CurrentRace;
    if (!race) return;
    if (RaceStarting()) return Notice("A race is in progress");
    if (SessionIsOnline()) {
        if (!CheckBusyJoining("join race")) RequestAddPlayer();
        return;
    }
    AddLocalDriver(*race);
}

void SelectGridEntry(Screen*, intptr_t, intptr_t index) {
    SelectSetupGridEntry(int(index));
}

void RemoveGridEntry(Screen*, intptr_t, intptr_t index) {
    RaceRecord* race = CurrentRace;
    if (!race || index < 0 || index >= race->playerCount) return;
    if (RaceStarting()) return Notice("A race is in progress");
    // Offline the grid is this peer's alone: the entry goes at once. Online
    // every peer removes it in lock step (the host any entry, a guest its
    // own).
    if (SessionIsOnline()) {
        if (!CheckBusyJoining("remove")) QueueGridRemove(race->slots[index].info.id);
        return;
    }
    RemovePlayer(*race, int(index));
}

void ChangeSkillLevel(Screen*, intptr_t, intptr_t up) {
    Config.skillLevel = std::clamp(Config.skillLevel + (up ? 1 : -1), 0, 4);
}

// Buttons carry 0 for "-" and 1 for "+"; a right click (press code bit 2)
// moves by 10.
void ChangeQualifyTime(Screen*, intptr_t press, intptr_t up) {
    int now = QualifyingMinutes();
    int next = StepQualifyMinutes(now, up != 0, (press & 2) != 0);
    if (next != now) QueueQualifyLength(next);
}

void ChangeLaps(Screen*, intptr_t press, intptr_t up) {
    int now = RaceLengthCode();
    int next = StepRaceLength(now, up != 0, (press & 2) != 0);
    if (next != now) QueueRaceLength(next);
}

void ChangeWind(Screen*, intptr_t, intptr_t up) {
    int now = RaceWind();
    int next = StepRaceWind(now, up != 0);
    if (next != now) QueueRaceWind(next);
}

// A local driver or computer driver whose car is not known.
bool LocalCarNotReady(const RaceRecord& race) {
    for (int i = 0; i < race.playerCount; ++i) {
        const RaceEntry& e = race.slots[i];
        if ((e.info.type == PlayerLocalDriver || e.info.type == PlayerLocalAi) &&
            CarIndex(e.carInfo.carName) < 0)
            return true;
    }
    return false;
}

// The computer drivers' refusal text for the loaded configuration, or null.
const char* AIDriveProblem(const RaceRecord& race) {
    bool anyAI = false;
    for (int i = 0; i < race.playerCount; ++i)
        anyAI = anyAI || race.slots[i].info.type == PlayerLocalAi;
    if (!anyAI) return nullptr;
    const TrackWorld* w = CurrentWorld;
    if (!w || !w->routeInfo) return "AI can't drive on this configuration";
    if (race.wind) return "AI drivers can't yet drive in windy conditions";
    return nullptr;
}

void SetReady(Screen*, intptr_t, intptr_t) {
    RaceRecord* race = CurrentRace;
    if (CheckBusyChangingTrack("set ready")) return;
    if (!race || !TrackReady() || race->playerCount == 0 || LocalCarNotReady(*race)) return;
    if (const char* problem = AIDriveProblem(*race)) return UiNotice(problem);
    const uint8_t packet[4] = {FrameReady, 1, 0, 0};
    QueueRacePacket(packet, sizeof packet, true);
    setup.startPending = true;
}

// The race view opened over the setup screen runs the race; without one the
// session goes back to no game.
void ShowRaceView(Screen* screen, Screen* view) {
    if (view) {
        SetScreenChild(screen, view);
        setup.raceRunning = true;
    } else {
        RaceControl.kind = SessionNone;
        GameMode = GameNone;
    }
}

// Every connection is ready: the race starts on the loaded track in the race
// view, a child of this screen.
void StartGameFromSetup(Screen* screen) {
    setup.startPending = false;
    ResetSetupPreview();
    if (RaceNet.clearReadyFlags) RaceNet.clearReadyFlags();
    RaceRecord* race = CurrentRace;
    TrackWorld* w = CurrentWorld;
    if (!race || race->playerCount == 0 || !w) return;
    race->qualifyingMinutes = uint8_t(QualifyingMinutes());
    SetRaceLength(*race, RaceLengthCode());
    race->wind = uint8_t(RaceWind());
    race->aiSkill = uint8_t(std::clamp(Config.skillLevel, 0, 4));
    // The hot-lapping byte: the race start turns it into the hot-lap session
    // (its laps checked for validity, its best valid lap kept).
    race->flyingStart = setup.hotLapping ? 1 : 0;
    BoundedCopy(race->trackName, w->longName, sizeof race->trackName);
    const bool qualifying = race->qualifyingMinutes > 0 && race->lengthCode > 0 && w->routeInfo;
    RaceControl.kind = qualifying ? SessionQualifying : SessionRace;
    GameMode = GameLive;
    LogPrintf("setup: GO, %d players, qualifying %d, length %d, wind %d", race->playerCount,
              race->qualifyingMinutes, race->lengthCode, race->wind);
    ShowRaceView(screen, OpenSetupRaceView(screen));
}

// A guest that joined a race under way: the race view opens on the host's
// race as it stands, at the step the session has reached.
void StartJoinedRace(Screen* screen) {
    RaceRecord* race = CurrentRace;
    TrackWorld* w = CurrentWorld;
    if (!race || !w) return;
    setup.startPending = false;
    ResetSetupPreview();
    BoundedCopy(race->trackName, w->longName, sizeof race->trackName);
    RaceControl.kind = JoinedRaceKind();
    GameMode = GameLive;
    LogPrintf("setup: joined a race under way, %d players", race->playerCount);
    ShowRaceView(screen, OpenSetupRaceView(screen, true));
}

// Online, from the ready packet in lock step: the race starts when every
// connection with a driver on the grid is ready.
void StartWhenEveryDriverReady() {
    const RaceRecord* race = CurrentRace;
    if (!setup.screen.alive || setup.screen.child || CurrentGame || !race || race->playerCount == 0)
        return;
    for (int i = 0; i < race->playerCount; ++i) {
        const RaceEntry& e = race->slots[i];
        if (!(e.info.controlFlags & PlayerFlagNoCar) && !ConnectionReady(e.info.connection)) return;
    }
    LogPrintf("setup: every driver is ready at net frame %u", RaceNetStep());
    StartGameFromSetup(&setup.screen);
}

// The track's layout for the race: the newest layout file of the loaded
// configuration goes out record by record through the session; without one
// (and when hot lapping) the track-ready packet alone.
void SendLayoutOrTrackReady() {
    const TrackWorld* w = CurrentWorld;
    setup.layoutWorld = w;
    setup.layoutConfig = w ? w->config : 0;
    setup.layoutReversed = w ? w->reversed : 0;
    setup.layoutScheme = w ? w->scheme : 0;
    char name[40] = {};
    if (w && !setup.hotLapping) LayoutNewestName(name, sizeof name, w);
    if (name[0]) {
        char path[96];
        LayoutFilePath(path, sizeof path, name);
        if (LayoutSendBegin(path)) {
            LogPrintf("setup: layout %s", name);
            return;
        }
    }
    const uint8_t packet[4] = {FrameTrackReady, 0, 0, 0};
    QueueRacePacket(packet, sizeof packet, true);
}

bool LayoutSentForLoadedTrack() {
    const TrackWorld* w = CurrentWorld;
    // A new light scheme is a track change too: it ends with the layout.
    return setup.layoutWorld == w && w && setup.layoutConfig == w->config &&
           setup.layoutReversed == w->reversed && setup.layoutScheme == w->scheme;
}

void GridSaveNamed(Screen*, const char* name, intptr_t) {
    const RaceRecord* race = CurrentRace;
    if (!race || !name || !name[0]) return;
    if (SaveRaceGrid(*race, name)) {
        LogPrintf("setup: grid %s saved", name);
    } else {
        char text[96];
        std::snprintf(text, sizeof text, "%s data\\grids\\%s.rac", UiTexts[TX_3a_cnocolon], name);
        UiMessageError(text);
    }
}

void GridPicked(Screen*, const char* name, int) {
    RaceRecord* race = CurrentRace;
    if (!race || !name || !name[0] || RaceStarting()) return;
    if (!LoadRaceGrid(*race, name, true)) return;
    AfterGridLoaded(*race);
    CheckGridCars(*race);
    ResetSetupPreview();
    LogPrintf("setup: grid %s loaded, qualifying %d, length %d, wind %d, %d players", name,
              race->qualifyingMinutes, race->lengthCode, race->wind, race->playerCount);
}

// mode 1 save (a name is asked for), 0 load (a grid file is chosen).
void GridSaveOrLoad(Screen* screen, intptr_t, intptr_t mode) {
    if (RaceStarting()) return Notice("A race is in progress");
    if (mode == 1)
        OpenTextEntry(screen, GridSaveNamed, UiTexts[TX_3h_gridsave], 32, 0, "", 0, DialogSaveFile,
                      "data\\grids\\%s.rac");
    else
        ShowFilePicker(screen, GridPicked, "data\\grids\\*.rac", UiTexts[TX_3h_gridload], 32,
                       nullptr, false, nullptr);
}

// The garage row leads to the car list until the garage is there.
void SetupButton(Screen* screen, intptr_t, intptr_t id) {
    if (id == SetupLeave) {
        if (!SessionIsOnline()) return CloseScreen(screen);
        if (SessionIsHosting())
            OpenConfirm(screen, SetupButton, UiTexts[TX_3a_endonlin], "", 0, SetupBack, 0);
        else if (!CheckBusyJoining("leave host"))
            OpenConfirm(screen, SetupButton, UiTexts[TX_3a_levonlin], "", 0, SetupBack, 0);
    } else if (id == SetupBack) {
        // An online guest says goodbye; the screens close once the host has
        // let it go (the multiplayer menu sees the session end).
        if (SessionIsOnline() && !SessionIsHosting()) {
            RequestLeaveHost();
            return;
        }
        CloseScreen(screen);
    } else if (id == SetupTrack && !RaceStarting()) {
        SetScreenChild(screen, NewTrackScreen(screen, 0));
    } else if (id == SetupGarage && !RaceStarting()) {
        ResetSetupPreview();
        // The garage is asked of the session, which grants it by handling
        // the request (TakeOwnPitsRequest).
        const uint8_t packet[4] = {FramePits, 0, 0, 0};
        QueueRacePacket(packet, sizeof packet, true);
    }
}

// The session granted the garage.
void OpenGarageFromSetup(Screen* screen) {
    if (Screen* garage = CreateGarageScreen(screen, 0)) {
        SetScreenChild(screen, garage);
        setup.garageOpen = true;
    }
}

// Back from the garage: the local drivers on the grid take the car, setup,
// colours and pit strategy chosen there, and the controls of that car.
void AfterGarage() {
    ResetSetupPreview();
    RaceRecord* race = CurrentRace;
    if (!race) return;
    PlayerInfo fresh;
    FillLocalPlayerInfo(fresh, nullptr);
    for (int i = 0; i < race->playerCount; ++i) {
        RaceEntry& e = race->slots[i];
        if (e.info.type != PlayerLocalDriver || !ApplyChosenCar(e.carInfo)) continue;
        e.info.controlFlags = fresh.controlFlags;
        std::memcpy(e.info.strategy, fresh.strategy, sizeof e.info.strategy);
    }
}

// A plain button: its callback learns the press code (bit 2: right button).
void SmallButton(Screen* screen, float left, float top, float right, float bottom, intptr_t value,
                 const char* text, ButtonCallback callback) {
    ButtonAdd(screen, left, top, right, bottom, value, text, 0, 0, ButtonPlain,
              &InterfaceColours.buttonCol, callback);
}

// The site, configuration, direction and weather lines upwards from y 0.65,
// and the "Track" button.
void DrawTrackLines(Screen* screen) {
    const TrackWorld* w = CurrentWorld;
    constexpr float step = 0.08235294f;
    float y = 0.65f - step;
    if (!w) {
        FrontLabel(-1, y, 0.625f, y + 0.1f, "[no track]", PanelLabelLeft);
    } else {
        int site = FindTrackSite(w->longName);
        if (w->schemes.size() >= 2) {
            LightSchemeName(w, setup.lightText, w->scheme);
            FrontLabel(-1, y, 0.625f, y + 0.1f, setup.lightText, PanelLabelLeft);
            y -= step;
        }
        if (w->reversed) {
            FrontLabel(-1, y, 0.625f, y + 0.1f, "[reversed]", PanelLabelLeft);
            y -= step;
        }
        if (site >= 0 && TrackSites[site].configCount > 1) {
            FrontLabel(-1, y, 0.625f, y + 0.1f, SiteConfigName(site, w->config), PanelLabelLeft);
            y -= step;
        }
        FrontLabel(-1, y, 0.625f, y + 0.1f, w->longName, PanelLabelLeft);
    }
    const char* track = !w || TrackReady() ? "Track" : "[loading]";
    ButtonAdd(screen, -1, 0.65f, -0.55f, 0.75f, SetupTrack, track, 0, 0, ButtonFadeLeft,
              &InterfaceColours.bigText, SetupButton);
}

void DrawSkill(Screen* screen) {
    FrontLabel(-0.95f, -0.75f, -0.45f, -0.7f, "Skill level", PanelLabelLeft);
    const int level = std::clamp(Config.skillLevel, 0, 4);
    SmallButton(screen, -0.95f, -0.7f, -0.85f, -0.65f, 0, "-", ChangeSkillLevel);
    FrontLabel(-0.85f, -0.7f, -0.55f, -0.65f, SkillNames[level], PanelLabelCentre);
    SmallButton(screen, -0.55f, -0.7f, -0.45f, -0.65f, 1, "+", ChangeSkillLevel);
}

void DrawGrid(Screen* screen, const RaceRecord& race) {
    float y = -0.55f;
    FrontLabel(-0.95f, y, -0.45f, y + 0.05f, "Race", PanelLabelLeft);
    y += 0.05f;
    const TrackWorld* w = CurrentWorld;
    if (!setup.hotLapping && w && w->routeInfo) {
        SmallButton(screen, -0.95f, y, -0.45f, y + 0.05f, 0, "add AI driver", AddAIDriver);
        y += 0.05f;
    }
    if (!FindLocalPlayer(const_cast<RaceRecord&>(race))) {
        SmallButton(screen, -0.95f, y, -0.45f, y + 0.05f, 0, "join race", JoinRace);
        y += 0.05f;
    }
    y += 0.05f;
    char* header = setup.gridHeader;
    const int places = RaceCarLimit();
    if (setup.hotLapping)
        std::snprintf(header, sizeof setup.gridHeader, "Start grid");
    else
        std::snprintf(header, sizeof setup.gridHeader, "Start grid (%d/%d)", race.playerCount,
                      places);
    FrontLabel(-0.95f, y, -0.45f, y + 0.05f, header, PanelLabelLeft);
    // Grids are saved and loaded offline only; online the grid is the
    // session's.
    const bool online = SessionIsOnline();
    if (!setup.hotLapping && !online) {
        SmallButton(screen, -0.5f, y, -0.4f, y + 0.05f, 1, UiTexts[TX_3a_sml_save], GridSaveOrLoad);
        SmallButton(screen, -0.4f, y, -0.3f, y + 0.05f, 0, UiTexts[TX_3a_sml_load], GridSaveOrLoad);
    }
    y += 0.05f;
    const float row = race.playerCount > 24 ? 24.0f / float(race.playerCount) * 0.05f : 0.05f;
    for (int i = 0; i < race.playerCount; ++i) {
        const PlayerInfo& p = race.slots[i].info;
        if (!online) SmallButton(screen, -0.95f, y, -0.9f, y + row, i, "-", RemoveGridEntry);
        char* name = setup.names[i];
        BoundedCopy(name, p.name, sizeof setup.names[i]);
        // An entry without car data cannot be selected.
        if (race.slots[i].carInfo.carName[0]) {
            const UiColour* colour = i == SetupSelectedEntry() ? &InterfaceColours.textSelected
                                                               : &InterfaceColours.bigText;
            ButtonAdd(screen, -0.9f, y, -0.75f, y + row, i, PlayerTypeWords[p.type & 3], 0, 0,
                      ButtonText, colour, SelectGridEntry);
            ButtonAdd(screen, -0.75f, y, -0.3f, y + row, i, name, 0, 0, ButtonText, colour,
                      SelectGridEntry);
        } else {
            FrontLabel(-0.9f, y, -0.75f, y + row, PlayerTypeWords[p.type & 3], PanelLabelLeft);
            FrontLabel(-0.75f, y, -0.3f, y + row, name, PanelLabelLeft);
        }
        y += row;
    }
}

// The big button's place: the settings with their "-" and "+" and "GO".
void DrawBigButton(Screen* screen, const RaceRecord& race) {
    const TrackWorld* w = CurrentWorld;
    if (!w || w->configs.empty())
        return FrontLabel(0.4f, 0.85f, 1, 1, "no track", PanelLabelCentre);
    if (!TrackReady()) return FrontLabel(0.4f, 0.85f, 1, 1, w->label, PanelLabelCentre);
    if (race.playerCount == 0) return FrontLabel(0.4f, 0.85f, 1, 1, "no drivers", PanelLabelCentre);
    if (RaceStarting()) return FrontLabel(0.4f, 0.85f, 1, 1, "race in progress", PanelLabelCentre);
    FormatRaceLength(setup.lengthText, sizeof setup.lengthText, RaceLengthCode());
    FormatWind(setup.windText, sizeof setup.windText, RaceWind());
    FormatQualifyLength(setup.qualifyText, sizeof setup.qualifyText, QualifyingMinutes());
    const bool qualifyShown = RaceLengthCode() > 0 && w->routeInfo;
    FrontLabel(0.4f, 0.85f, 0.6f, 0.9f, setup.lengthText, PanelLabelCentre);
    FrontLabel(0.4f, 0.9f, 0.6f, 0.95f, setup.windText, PanelLabelCentre);
    if (qualifyShown) FrontLabel(-0.05f, 0.9f, 0.15f, 0.95f, setup.qualifyText, PanelLabelCentre);
    const bool guest = SessionIsOnline() && !SessionIsHosting();
    if (!setup.hotLapping && !guest) {
        SmallButton(screen, 0.3f, 0.85f, 0.4f, 0.9f, 0, "-", ChangeLaps);
        SmallButton(screen, 0.6f, 0.85f, 0.7f, 0.9f, 1, "+", ChangeLaps);
        SmallButton(screen, 0.3f, 0.9f, 0.4f, 0.95f, 0, "-", ChangeWind);
        SmallButton(screen, 0.6f, 0.9f, 0.7f, 0.95f, 1, "+", ChangeWind);
        if (qualifyShown) {
            SmallButton(screen, -0.15f, 0.9f, -0.05f, 0.95f, 0, "-", ChangeQualifyTime);
            SmallButton(screen, 0.15f, 0.9f, 0.25f, 0.95f, 1, "+", ChangeQualifyTime);
        }
    }
    const char* go = guest ? "ready" : "GO";
    const float left = guest ? 0.65f : 0.75f;
    if (LocalCarNotReady(race)) return FrontLabel(left, 0.85f, 1, 1, go, PanelLabelCentre);
    setup.enterAction = 2;
    ButtonAdd(screen, left, 0.85f, 1, 1, 0, go, 0, 0, ButtonStandard, &InterfaceColours.buttonGreen,
              SetReady);
}

// Online the host's name (its own, or the one a guest joined), else the kind
// of offline session.
const char* SetupTitle() {
    if (SessionIsHosting() && Config.gameName[0]) return Config.gameName;
    if (SessionIsOnline() && JoinedHostName()[0]) return JoinedHostName();
    if (SessionIsOnline()) return "Online";
    return setup.hotLapping ? "Hot Lapping" : "Single Player";
}

void DrawSetup(Screen* screen) {
    const RaceRecord* race = CurrentRace;
    DrawScreenTitle(SetupTitle(), 4, false);
    BoundedCopy(setup.ownName, Player.name, sizeof setup.ownName);
    FrontLabel(0, -0.95f, 0.625f, -0.85f, setup.ownName, PanelLabelRight);
    DrawTrackLines(screen);
    const char* shown = SetupPreviewCarName();
    BoundedCopy(setup.carName, shown[0] ? shown : ChosenCarName(), sizeof setup.carName);
    // The car and the way to the garage share a row right of the grid.
    FrontLabel(-0.3f, -0.15f, 0.2f, -0.05f, setup.carName, PanelLabelRight);
    if (!RaceStarting())
        ButtonAdd(screen, 0.225f, -0.15f, 0.625f, -0.05f, SetupGarage, "Garage", 0, 0,
                  ButtonFadeLeft, &InterfaceColours.bigText, SetupButton);
    const bool guest = SessionIsOnline() && !SessionIsHosting();
    if (!setup.hotLapping && !guest) DrawSkill(screen);
    if (race) DrawGrid(screen, *race);
    if (SessionIsOnline()) {
        DrawSetupConnections(screen, 0.3f, 0.0f);
        AddStandardButton(screen, SetupLeave, SetupButton, guest ? "leave" : "end host");
    } else {
        AddStandardButton(screen, SetupBack, SetupButton, nullptr);
    }
    if (race) DrawBigButton(screen, *race);
    if (race) CheckNextSkin(*CurrentRace);
    // The preview turns: the screen draws every frame.
    ScreenAnimating = true;
    DrawSetupPreview(race, Timing.gameMs);
}

// The setup closes: the grid "cfg" is kept (not after hot lapping) and the
// race record goes.
Screen* CloseSetup(Screen* screen) {
    // A race still running under the setup ends first: its last frame frees
    // its cars while the race record is still there.
    if (Screen* child = screen->child) {
        if (child->alive) CloseScreen(child);
        RunScreenChild(screen);
    }
    RaceRecord* race = CurrentRace;
    if (race) {
        if (const TrackWorld* w = CurrentWorld) {
            race->configuration = w->config;
            race->variant = w->reversed;
            race->lightScheme = w->scheme;
        }
        race->hotLapMode = 0;
        race->flyingStart = 0;
        if (!setup.hotLapping && !setup.gridPending && TrackReady())
            if (!SaveRaceGrid(*race, "cfg")) LogLine("setup: the grid cfg was not saved");
    }
    HotLapping = 0;
    StartGameWhenReady = nullptr;
    FreeSetupPreview();
    FreeRace(race);
    // The layout was the race's: the track goes back to its own objects.
    ResetLayoutSend();
    if (TrackWorld* w = CurrentWorld) RemoveLayoutObjects(w);
    // A guest closed by a quit request still tells its host it goes.
    if (SessionIsOnline() && !SessionIsHosting()) SayByeToHost();
    if (SessionIsOnline()) StopNetwork();
    NetSessionReset();
    LogLine("setup: closed");
    setup = SetupScreenRecord{};
    return nullptr;
}

Screen* SetupScreenFrame(Screen* screen) {
    if (!screen->alive) return CloseSetup(screen);
    if (screen->child) {
        RunScreenChild(screen);
        if (!screen->child && setup.raceRunning) {
            setup.raceRunning = false;
            LogLine("setup: race over");
        }
        if (!screen->child && setup.garageOpen) {
            setup.garageOpen = false;
            AfterGarage();
        }
        // A child that has just closed leaves the screen drawn in this frame,
        // so that its buttons are there for the next click.
        if (screen->child) return screen;
    }
    StepTrackLoad();
    if (setup.gridPending && TrackReady()) TakeGrid();
    // The host (or the one peer offline) hands the track's layout out.
    const bool layoutOwner = !SessionIsOnline() || SessionIsHosting();
    if (layoutOwner && TrackReady() && !LayoutSentForLoadedTrack() && !RaceStarting() &&
        TrackChangeMayFinish())
        SendLayoutOrTrackReady();
    // The host restarts or its session ended: the setup closes, and the entry
    // screen carries the restart out.
    if (!CurrentGame && HostExitState != 0 && (!CurrentWorld || TrackReady())) {
        CloseScreen(screen);
        return screen;
    }
    if (!CurrentGame && JoinedRaceWaiting() && TrackReady()) StartJoinedRace(screen);
    if (screen->child) return screen;
    if (!CurrentGame) {
        NetSessionLobbyFrame();
        if (!SessionIsOnline() && setup.startPending && AllConnectionsReady())
            StartGameFromSetup(screen);
        if (TakeOwnPitsRequest() && !screen->child && !RaceStarting()) OpenGarageFromSetup(screen);
        if (screen->child) return screen;
    }
    setup.enterAction = 0;
    if (ScreenPoll(screen)) return screen;
    DrawSetup(screen);
    if (SessionIsOnline()) DrawLagBars();
    TelvexInterfaceFlag = true;
    if (TelvexButtonSummary() & 1) DrawTelvexButtons(screen, true);
    return screen;
}

void SetupScreenKey(Screen* screen, int key) {
    if (screen->child || CurrentGame) return;
    switch (key) {
    case 13:
        if (setup.enterAction == 2) SetReady(screen, 0, 0);
        return;
    case 27:
    case 'Q':
    case 'X':
        SetupButton(screen, 0, SessionIsOnline() ? SetupLeave : SetupBack);
        return;
    case 'H':
    case 'T':
    case 'N':
    case platform::VkSlash:
    case platform::VkDivide:
        ScreenDefaultKey(screen, key);
        return;
    case '1':
    case platform::VkNumpad0 + 1:
        if (SessionIsOnline() && !MultiplayerReplayPlaying()) SendKickVote();
        return;
    case 'B':
        if (Input.shiftHeld) ClearLocalProgramButtons();
        return;
    case 'I':
        if (Input.shiftHeld) ClearHostButtons();
        return;
    default:
        return;
    }
}

int SetupScreenMouse(Screen* screen, MouseEvent* event) {
    return ButtonsHandleMouse(screen, event);
}

} // namespace

Screen* CreateRaceSetupScreen(Screen* parent) {
    if (setup.screen.alive) return nullptr;
    setup = SetupScreenRecord{};
    FreeSetupPreview();
    InitScreen(&setup.screen, parent, SetupScreenFrame, SetupScreenKey, SetupScreenMouse, "setup",
               1);
    ShowScreen(&setup.screen);
    setup.hotLapping = HotLapping != 0;
    // A guest that has just joined keeps the host's session and the race
    // record with the host's grid.
    if (!SessionIsOnline()) NetSessionReset();
    if (!SessionIsOnline() || !CurrentRace) InitRace();
    StartGameWhenReady = StartWhenEveryDriverReady;
    if (!CurrentWorld) LoadCurrentTrack();
    setup.gridPending = true;
    if (TrackReady()) TakeGrid();
    LogLine(setup.hotLapping ? "setup: Hot Lapping" : "setup: Single Player");
    return &setup.screen;
}

void OpenRaceSetup() {
    Screen* entry = EntryScreen();
    if (!CanEnterRaceSetup() || !entry) return;
    SetScreenChild(entry, CreateRaceSetupScreen(entry));
}

void ResetRaceFront() {
    FreeSetupPreview();
    setup = SetupScreenRecord{};
    nextAIName = 0;
    HotLapping = 0;
    ResetTrackScreen();
    ResetRaceMenu();
}

Screen* RaceSetupScreen() {
    return setup.screen.alive ? &setup.screen : nullptr;
}

bool SetupScreenIdle() {
    // The chat line a command was typed in may still be open over the screen.
    return setup.screen.alive && !CurrentGame;
}

void SetupReadyCommand() {
    if (SetupScreenIdle()) SetReady(&setup.screen, 0, 0);
}

void SetupCancelCommand() {
    if (!SetupScreenIdle() || !setup.startPending) return;
    if (CheckBusyChangingTrack("set ready")) return;
    const uint8_t packet[4] = {FrameReady, 0, 0, 0};
    QueueRacePacket(packet, sizeof packet, true);
    setup.startPending = false;
}

void SetupJoinCommand() {
    if (SetupScreenIdle()) JoinRace(&setup.screen, 0, 0);
}

void SetupClearCommand() {
    RaceRecord* race = CurrentRace;
    if (!SetupScreenIdle() || !race) return;
    if (RaceStarting()) return Notice("A race is in progress");
    // Online every peer empties its copy in lock step: emptying this peer's
    // alone would split the grids. Only the host's clear counts.
    if (SessionIsOnline()) {
        if (SessionIsHosting() && !CheckBusyJoining("clear")) QueueGridClear();
        return;
    }
    while (race->playerCount > 0) RemovePlayer(*race, race->playerCount - 1);
}
