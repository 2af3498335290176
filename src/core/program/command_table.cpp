// The command words. Each handler reports one text on refusal and changes
// nothing then; settings go through the settings file's own limits as well as
// the command's.

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/file_helpers.h"
#include "core/base/game_state.h"
#include "core/base/log.h"
#include "core/base/player_profile.h"
#include "core/base/small_files.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "core/program/commands.h"
#include "core/program/config_local.h"
#include "core/program/window.h"
#include "external/external.h"
#include "net/net.h"
#include "net/transport.h"
#include "platform/process.h"
#include "presentation/race_camera.h"
#include "race/grid_packets.h"
#include "race/race.h"
#include "race/race_join.h"
#include "race/race_net.h"
#include "race/race_packets.h"
#include "race/race_record.h"
#include "race/race_start.h"
#include "render/custom_view.h"
#include "render/view.h"
#include "screens/garage.h"
#include "screens/race_front.h"
#include "screens/screens.h"
#include "screens/setup_preview.h"
#include "ui/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

using Handler = void (*)(const char* word, const char* rest, int quiet, int origin);

// Runs one command word with the rest of its line. RunCommandWord first tries leave, ai, spec and
// join, which depend on the state of the game, and then looks the word up in CommandTable; 0 tells
// the caller that the line was not taken as a command. Handlers share one signature: word tells
// apart the entries that use the same handler, quiet is passed to the error report, and origin
// says where the line came from. Table entries marked localOnly do not run for lines of another
// origin. Words are compared without case.
bool Is(const char* a, const char* b) {
    return strcasecmp(a, b) == 0;
}

// Returns void, as Text does, so a handler can report and leave in one return statement.
void Numbered(int number, int quiet) {
    ReportCommandError(UiText(number), quiet);
}

void Text(UiTextId id, int quiet) {
    ReportCommandError(UiTexts[id], quiet);
}

// A name that becomes part of a file path: no separator, drive colon or "..".
bool NameAllowed(const char* name, int quiet) {
    if (NameFitsFileName(name)) return true;
    Numbered(47, quiet);
    return false;
}

float Clamped(float v, float low, float high) {
    return v < low ? low : (v > high ? high : v);
}

// Sets a real setting of "cfg.txt" by key, kept to the command's range and to
// the file's.
void SetRealSetting(const char* key, float value, float low, float high) {
    // The key must match the settings table exactly, including its trailing blank. An unknown key
    // changes nothing and is not reported.
    for (const ConfigKey& k : ConfigKeys()) {
        // The kind is tested before the cast below, since value points at a float only for real
        // settings.
        if (k.kind != KeyKind::Real || std::strcmp(k.key, key) != 0) continue;
        // The file's limits are applied last and so win: if the command allows 0 to 200 and the
        // file 0 to 150, an input of 180 ends as 150.
        value = Clamped(Clamped(value, low, high), k.realLow, k.realHigh);
        *static_cast<float*>(k.value) = value;
        return;
    }
}

void Run(const char*, const char* rest, int quiet, int origin) {
    if (!RequireArgument(rest, quiet)) return;
    // At most 31 characters pass, which also keeps the whole path within its 64 bytes.
    if (std::strlen(rest) >= 32) return Text(TX_3a_namelong, quiet);
    if (!NameAllowed(rest, quiet)) return;
    char path[64];
    std::snprintf(path, sizeof path, "data\\script\\%s.tvn", rest);
    // The script gets the origin of this line.
    if (FileExists(path)) return RunScript(rest, origin);
    if (quiet) {
        char text[kCommandErrorSize];
        std::snprintf(text, sizeof text, UiTexts[TX_3g_cantopen], rest);
        ReportCommandError(text, quiet);
    } else {
        MessageAddPrefixed(path);
    }
}

void Log(const char*, const char* rest, int quiet, int) {
    // Without an argument the second log's name is cleared.
    if (!rest[0]) return SetSecondLogName("");
    if (std::strlen(rest) >= 32) return Numbered(48, quiet);
    if (!NameAllowed(rest, quiet)) return;
    if (!CanStartLogFile(rest)) return Numbered(47, quiet);
    // Asked before StartSecondLog, so a file that cannot be written is refused while the present
    // log is still in use.
    if (!CanAppendFile(rest)) return Numbered(13, quiet);
    StartSecondLog(rest);
}

void Exec(const char* word, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    if (std::strlen(rest) >= 80) return Numbered(48, quiet);
    char program[80];
    // NextCommandWord is handed the character before the word. rest must therefore point into a
    // longer line with at least one character ahead of it, not at the start of a buffer. What
    // follows the program's name is passed on as its argument.
    const char* argument = NextCommandWord(sizeof program, program, rest - 1);
    // exec and wait differ only in the last argument.
    if (!platform::StartProgram(program, argument, Is(word, "wait"))) Numbered(47, quiet);
}

void Say(const char*, const char* rest, int quiet, int origin) {
    if (!RequireArgument(rest, quiet)) return;
    ClientCommand(rest, 1, origin);
}

void Echo(const char*, const char* rest, int quiet, int) {
    if (RequireArgument(rest, quiet)) MessageAdd(rest, 18);
}

void Exit(const char* word, const char*, int, int) {
    RequestExit(Is(word, "entry") ? 1 : 0);
}

// Saving and reloading reach the custom view file: local lines only.
void View(const char*, const char* rest, int quiet, int origin) {
    static const char* const modes[] = {"fol", "heli", "cam", "driver", "custom"};
    if (Is(rest, "save")) {
        if (origin == OriginLocal) SaveCustomView();
        return;
    }
    if (Is(rest, "reload")) {
        if (origin != OriginLocal) return;
        // LoadCustomView returns an error text, or null when it succeeded. The geometry is updated
        // in both cases.
        if (const char* error = LoadCustomView()) {
            char path[64], text[kCommandErrorSize];
            CustomViewPath(path, sizeof path, CarCustomView.carCode);
            std::snprintf(text, sizeof text, "%s %s", error, ShownPath(path).c_str());
            ReportCommandError(text, quiet);
        }
        return UpdateViewGeometry();
    }
    // The position in modes is the number given to SelectViewMode, so the order of the words
    // matters.
    for (int i = 0; i < 5; ++i)
        if (Is(rest, modes[i])) return SelectViewMode(i);
    Numbered(47, quiet);
}

void ForceStrength(const char*, const char* rest, int quiet, int) {
    if (RequireArgument(rest, quiet)) SetRealSetting("FF Strength ", ParseFloat(rest), 0, 200);
}

void Fov(const char*, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    float low, high, angle;
    // Called here for the limits it fills in; the angle it also returns is not needed.
    ClampFov(low, high, angle);
    // FovInUse returns a reference, so the assignment changes the angle of whichever view is in
    // use.
    FovInUse() = Clamped(ParseFloat(rest), low, high);
    // If that angle belongs to the custom view, the view is marked as changed.
    if (CustomFovInUse()) CarCustomView.changed = true;
    UpdateViewGeometry();
}

void HeadTilt(const char*, const char* rest, int quiet, int) {
    if (RequireArgument(rest, quiet)) SetRealSetting("Tilt DPG ", ParseFloat(rest), 0, 2);
}

void Shift(const char* word, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    // Any word but the first two gets the vertical key, so another word put on this handler in
    // CommandTable needs its own case here.
    const char* key = Is(word, "lateral_shift")   ? "LSPG "
                      : Is(word, "forward_shift") ? "FSPG "
                                                  : "VSPG ";
    SetRealSetting(key, ParseFloat(rest), 0, 0.1f);
}

void WheelTurn(const char*, const char* rest, int quiet, int) {
    // Stored directly in Controls, so only the range given here, 90 to 900, applies and no limits
    // from the settings table.
    if (RequireArgument(rest, quiet)) Controls.wheelTurn = Clamped(ParseFloat(rest), 90, 900);
}

// A function-key text may press a key whose text presses a key again (its
// own, or keys that press each other in a ring): presses nest at most this
// deep. The depth is back at 0 whenever no press runs.
constexpr int MaxNestedKeyPresses = 8;
int NestedKeyPresses = 0;

void Press(const char* word, const char* rest, int quiet, int origin) {
    if (!RequireArgument(rest, quiet)) return;
    if (NestedKeyPresses >= MaxNestedKeyPresses)
        return ReportCommandError("Key presses nested too deeply", quiet);
    int code;
    // A single character stands for itself, with a to z turned into capitals: 'a' is 97 and
    // becomes 65. Anything longer must be a name that KeyCodeOf knows.
    if (!rest[1]) {
        code = static_cast<unsigned char>(rest[0]);
        if (code >= 'a' && code <= 'z') code -= 32;
    } else {
        code = KeyCodeOf(rest);
        if (!code) return Numbered(47, quiet);
    }
    // A command that the pressed key sends keeps this line's origin.
    int outer = KeyPressOrigin;
    // Only an origin other than local replaces the current one. A local line run inside a press
    // that came from elsewhere thus cannot turn the origin back to local.
    if (origin != OriginLocal) KeyPressOrigin = origin;
    ++NestedKeyPresses;
    // For the word press all three comparisons are false, so the key goes down without a modifier.
    SimulateKeyPress(Is(word, "ctrl"), Is(word, "shift"), Is(word, "alt"), code);
    --NestedKeyPresses;
    // Depth and origin must both be put back after the call, or later presses would be refused or
    // run with the wrong origin.
    KeyPressOrigin = outer;
}

// The position of a name is the function number used as index into Controls.axes, so the order
// must not change.
const char* const AxisNames[AxisFunctionCount] = {"steer",     "combined", "throttle", "brake",
                                                  "lookh",     "lookp",    "lookr",    "clutch",
                                                  "handbrake", "shiftx",   "shifty"};

// Returns either a fixed name or buffer, which must hold 16 characters; a result in buffer lasts
// only until the next call with it. The order of the names gives the control function numbers.
const char* ControlName(int i, char* buffer) {
    static const char* const names[29] = {
        "steer_left", "steer_right", "steer_fast", "steer_slow", "throttle",  "brake",
        "shift_up",   "shift_down",  "clutch",     "handbrake",  "left_view", "right_view",
        "rear_view",  "horn",        "flash",      "reset",      "pit_speed", "tc_disable",
        "ignition",   "zoom_in",     "zoom_out",   "reverse",    "gear_1",    "gear_2",
        "gear_3",     "gear_4",      "gear_5",     "gear_6",     "gear_7"};
    if (i < 29) return names[i];
    // Numbers 29 to 40 give ctrl_f1 to ctrl_f12 and 41 to 52 give alt_f1 to alt_f12. For 41, (41 -
    // 29) % 12 + 1 is 1.
    std::snprintf(buffer, 16, "%s%d", i < 41 ? "ctrl_f" : "alt_f", (i - 29) % 12 + 1);
    return buffer;
}

// The last entry of the first count control names that matches; -1 none.
int FindControl(const char* name, int count) {
    int found = -1;
    char buffer[16];
    for (int i = 0; i < count; ++i)
        if (Is(name, ControlName(i, buffer))) found = i;
    return found;
}

int FindAxis(const char* name) {
    int found = -1;
    for (int i = 0; i < AxisFunctionCount; ++i)
        if (Is(name, AxisNames[i])) found = i;
    return found;
}

void Axis(const char* word, const char* rest, int quiet, int) {
    int number = 0;
    char name[96];
    // ParseIntArg returns 0 on success and otherwise the number of the message to report.
    // ParseCharArg is used in the same way.
    if (int r = ParseIntArg(rest, number, name, sizeof name)) return Numbered(r, quiet);
    int function = FindAxis(name);
    if (function < 0) return Text(TX_3g_un_axs_f, quiet);
    if (Is(word, "invert"))
        Controls.axes[function].invert = static_cast<int16_t>(std::clamp(number, 0, 1));
    else
        AssignAxisFunction(function, std::clamp(number, -1, 63));
}

void Button(const char*, const char* rest, int quiet, int) {
    int number = 0;
    char name[96];
    if (int r = ParseIntArg(rest, number, name, sizeof name)) return Numbered(r, quiet);
    // The search covers all control functions, so the ctrl_f and alt_f names can be put on a
    // button.
    int function = FindControl(name, ControlFunctionCount);
    if (function < 0) return Text(TX_3g_un_btn_f, quiet);
    AssignButtonFunction(function, std::clamp(number, -1, 383));
}

void Key(const char*, const char* rest, int quiet, int) {
    // Keys that cannot be assigned, each with the text that is shown when someone tries. They are
    // checked before AssignKeyFunction so that a refused key leaves the assignments alone.
    static const struct {
        int code;
        UiTextId text;
    } reserved[] = {{49, TX_3a_rswtch_r}, {50, TX_3a_rssave_r}, {52, TX_3h_showline},
                    {44, TX_3a_rsless_f}, {46, TX_3a_rsmore_f}, {9, TX_3a_rstab_ne},
                    {27, TX_3a_rshome_o}, {84, TX_3a_rstalk_t}, {80, TX_3a_rspausep},
                    {72, TX_3a_rshistor}, {86, TX_3a_rsview_v}, {70, TX_3a_rsforces},
                    {78, TX_3a_rsnamesn}};
    int code = 0;
    char name[16];
    if (int r = ParseCharArg(rest, code, name)) return Numbered(r, quiet);
    // Only the first 29 controls can go on a key; the ctrl_f and alt_f names are unknown here.
    int function = FindControl(name, 29);
    if (function < 0) return Text(TX_3g_un_key_f, quiet);
    for (const auto& r : reserved)
        if (r.code == code) return Text(r.text, quiet);
    AssignKeyFunction(function, code);
}

// 1 yes, 0 no, -1 anything else (reported).
int YesNo(const char* rest, int quiet) {
    if (Is(rest, "yes")) return 1;
    if (Is(rest, "no")) return 0;
    Numbered(47, quiet);
    return -1;
}

void HideText(const char*, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    int yes = YesNo(rest, quiet);
    if (yes < 0) return;
    // The setting says whether text is shown, so yes to hiding stores 0. Hiding also closes the
    // message history, while no does not bring it back.
    RaceView.raceDisplayMode = yes ? 0 : 1;
    if (yes) MessageHistoryShown = 0;
}

void ShowMouse(const char*, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    int yes = YesNo(rest, quiet);
    if (yes >= 0) Config.showMouse = yes;
}

void Shifter(const char*, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    static const char* const modes[] = {"auto", "sequential", "shifter"};
    int mode = -1;
    for (int i = 0; i < 3; ++i)
        if (Is(rest, modes[i])) mode = i;
    if (mode < 0) return Numbered(47, quiet);
    // With control type 1 the index of the word is stored as the mode. With other types only
    // automatic or not is kept, so sequential and shifter both store 0.
    if (Config.controlType == 1)
        PlayerProfile.gearShiftMode = mode;
    else
        PlayerProfile.autoGearsMouseKb = mode == 0 ? 1 : 0;
}

void FunctionKeyText(const char* word, const char* rest, int quiet, int) {
    int number = 0;
    char text[64];
    if (int r = ParseIntArg(rest, number, text, sizeof text)) return Numbered(r, quiet);
    if (number < 1 || number > 12) return Numbered(47, quiet);
    // Both sets share one array: ctrlf 1 to 12 use slots 8 to 19, and altf 1 to 12 use slots 20 to
    // 31.
    int slot = Is(word, "ctrlf") ? 7 + number : 19 + number;
    BoundedCopy(FKeyMessages[slot], text, sizeof FKeyMessages[slot]);
}

bool KeyboardSteering() {
    return Config.controlType == 0 && Config.steerKb != 0;
}

void SpeedReduce(const char* word, const char* rest, int, int) {
    bool half = Is(word, "reducehalf");
    // There are four settings, chosen by the word and by whether the keyboard steers. The same two
    // questions pick the value to show below, so the two expressions must stay in step.
    const char* key =
        half ? (KeyboardSteering() ? "Half Reduce Speed m/s KB " : "Half Reduce Speed m/s WM ")
             : (KeyboardSteering() ? "Speed Steer Reduction KB " : "Speed Steer Reduction WM ");
    // reducehalf takes 10 to 200 and speedreduce 0 to 1. Without an argument nothing changes and
    // the present value is shown.
    if (rest[0]) SetRealSetting(key, ParseFloat(rest), half ? 10 : 0, half ? 200 : 1);
    // Read back from Config after the change, so the message shows the value after all limits, not
    // the one typed.
    float value =
        half ? (KeyboardSteering() ? Config.halfReduceSpeedKb : Config.halfReduceSpeedWm)
             : (KeyboardSteering() ? Config.speedSteerReductionKb : Config.speedSteerReductionWm);
    MessageAddFloat(half ? "reducehalf=%.2f" : "speedreduce=%.2f", value, 18);
}

void KbsFile(const char* word, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet) || !NameAllowed(rest, quiet)) return;
    if (Is(word, "loadkb")) {
        if (!LoadKbsFile(rest)) Numbered(53, quiet);
    } else if (!SaveKbsFile(rest)) {
        Numbered(54, quiet);
    }
}

void Telvex(const char*, const char* rest, int, int) {
    int port = ParseInt(rest);
    // A valid port opens the connection, any other argument, such as 0, shuts it down, and no
    // argument leaves it as it is. The status line follows in each case.
    if (port >= 1 && port <= 65535) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", port);
        SetTelvexPortText(text);
        TelvexOpen();
    } else if (rest[0]) {
        TelvexShutdown();
    }
    TelvexStatusLine();
}

void TelvexOut(const char*, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    if (!TelvexActive()) return Text(TX_3g_telvxnop, quiet);
    const int own = RaceOwnConnection();
    TelvexSendMessageOut(RaceConnectionId(own), ConnectionPlayerId(own), 3, 0, rest);
}

void SinglePlayer(const char*, const char*, int quiet, int) {
    if (!CanEnterRaceSetup()) return Text(TX_3g_comentry, quiet);
    OpenRaceSetup();
}

void Multiplayer(const char*, const char* rest, int quiet, int) {
    if (!CanEnterRaceSetup()) return Text(TX_3g_comentry, quiet);
    if (!RequireArgument(rest, quiet)) return;
    char address[16], port[8];
    const char* after = NextCommandWord(sizeof address, address, rest - 1);
    size_t length = std::strlen(address);
    if (length < 7 || length > 15 || !IsPrivateAddress(address)) return Numbered(47, quiet);
    if (!after[0]) return Numbered(42, quiet);
    // The port is the second word, read from where the address ended. It is kept as text and held
    // to five characters.
    NextCommandWord(sizeof port, port, after - 1);
    if (std::strlen(port) >= 6) return Numbered(47, quiet);
    BoundedCopy(Config.serverIp, address, sizeof Config.serverIp);
    BoundedCopy(Config.serverPort, port, sizeof Config.serverPort);
    // 0 marks a join by address, so serverIp and serverPort are meant and not a host name. Nothing
    // is stored until address and port have passed their checks.
    Config.addressName = 0;
    Config.windowedLink = 0;
    StartMode.mode = kStartJoin;
}

void Replay(const char* word, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    if (!CanAcceptFile()) return Text(TX_3g_comentry, quiet);
    if (!NameAllowed(rest, quiet)) return;
    // The handler only leaves the name and its kind for later pick-up; it does not open the replay
    // itself.
    BoundedCopy(HandOverName, rest, sizeof HandOverName);
    HandOverKind = Is(word, "spr") ? kHandOverSpr : kHandOverMpr;
}

// The car, setup and colour choices and the player change. A driver in a
// running game keeps his car (the setup screen's grid takes the new choice);
// the setup screen's preview forgets its entry so that it shows the choice.
bool LocalDriverInRace(int quiet) {
    RaceRecord* race = CurrentRace;
    if (!CurrentGame || !race || !FindLocalPlayer(*race)) return false;
    Text(TX_3g_drv_alrd, quiet);
    return true;
}

void ForgetSetupSelection() {
    if (SetupScreenIdle()) SelectSetupGridEntry(-1);
}

void Car(const char*, const char* rest, int quiet, int) {
    if (LocalDriverInRace(quiet)) return;
    if (!RequireArgument(rest, quiet)) return;
    int car = CarIndexFromShort(rest);
    if (car < 0) return Numbered(44, quiet);
    const CarNameRow& row = CarNameTable[car];
    // Naming the car that is already selected ends here, before the resets below, so its setup and
    // colours are kept.
    if (strcasecmp(Config.selectedCar, row.fullName) == 0) return;
    // The mask has one bit for each car, numbered by the car's index in the table.
    if (!(AllowedCarsMask & (1u << car))) {
        char text[kMessageTextSize];
        if (quiet) {
            std::snprintf(text, sizeof text, UiTexts[TX_3g_notallow], rest);
            return ReportCommandError(text, quiet);
        }
        std::snprintf(text, sizeof text, UiTexts[TX_3g_host_dis], rest);
        return MessageAdd(text, 9);
    }
    BoundedCopy(Config.selectedCar, row.fullName, sizeof Config.selectedCar);
    // Setup and colour files carry the car's code in their names, so choices made for the old car
    // are dropped.
    Config.setupIndex = 0;
    Config.setupName[0] = 0;
    Config.coloursIndex = 0;
    Config.coloursName[0] = 0;
    ForgetSetupSelection();
}

// The selected car's file "<folder>\<code>_<name>.<extension>" into path;
// false with the refusal reported.
bool CarFile(char* path, size_t size, const char* folder, const char* rest, const char* extension,
             int quiet) {
    if (!RequireArgument(rest, quiet)) return false;
    // At most 15 characters pass, so the folders and extensions used by the callers fit their
    // 96-byte paths.
    if (std::strlen(rest) >= 16) {
        Text(TX_3a_namelong, quiet);
        return false;
    }
    if (!NameAllowed(rest, quiet)) return false;
    // There is no short name when the selected car is not a known one, and without it no file name
    // can be formed.
    const char* code = CarShortName(Config.selectedCar);
    if (!code) {
        Numbered(44, quiet);
        return false;
    }
    std::snprintf(path, size, "%s\\%s_%s.%s", folder, code, rest, extension);
    return true;
}

void Setup(const char*, const char* rest, int quiet, int) {
    if (LocalDriverInRace(quiet)) return;
    char path[96];
    if (!CarFile(path, sizeof path, "data\\setups", rest, "set", quiet)) return;
    if (!FileExists(path)) return Text(TX_3g_setup_nf, quiet);
    // An index of -1 goes with a choice made by name; Car stores 0 with an empty name.
    Config.setupIndex = -1;
    BoundedCopy(Config.setupName, rest, sizeof Config.setupName);
    ForgetSetupSelection();
}

void Colour(const char*, const char* rest, int quiet, int) {
    if (LocalDriverInRace(quiet)) return;
    char path[96];
    if (!CarFile(path, sizeof path, "data\\colours", rest, "col", quiet)) return;
    if (!FileExists(path)) return Text(TX_3g_colournf, quiet);
    // An open garage takes the choice itself and shows the colours at once.
    if (GarageSelectColours(rest)) return;
    Config.coloursIndex = -1;
    BoundedCopy(Config.coloursName, rest, sizeof Config.coloursName);
    // The player's car entry holds its own copy of the colour choice, so it has to change along
    // with Config.
    if (PlayerCarEntry* entry = PlayerCarSettings()) {
        entry->colourIndex = -1;
        BoundedCopy(entry->colourName, rest, sizeof entry->colourName);
    }
    ForgetSetupSelection();
}

void AutoClutch(const char*, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    int on = ParseInt(rest) != 0 ? 1 : 0;
    PlayerProfileData& p = PlayerProfile;
    // Each kind of gearbox has its own automatic clutch setting, and the selected car decides
    // which one is written. For a type not listed the command does nothing and reports nothing.
    switch (CarGearboxType(Config.selectedCar)) {
    case GearboxHPattern:
        // This kind has two settings: one for control type 1 with the shifter mode, the other for
        // all remaining cases.
        if (Config.controlType == 1 && p.gearShiftMode >= GearShiftShifter)
            p.autoClutchHShifter = on;
        else
            p.autoClutchHSequential = on;
        break;
    case GearboxMotorbike:
    case GearboxSequential:
    case GearboxSequentialCut:
        p.autoClutchSequential = on;
        break;
    default:
        break;
    }
}

void ChangePlayer(const char*, const char* rest, int quiet, int) {
    if (!RequireArgument(rest, quiet)) return;
    char path[64];
    // A name as long as the field is refused too, since the terminating zero needs a place.
    if (std::strlen(rest) >= sizeof Player.name || !NameFitsFileName(rest))
        return Text(TX_3a_plynotfd, quiet);
    std::snprintf(path, sizeof path, "data\\misc\\%s.ply", rest);
    if (!FileExists(path)) return Text(TX_3a_plynotfd, quiet);
    // The old profile must be saved while Player still holds its name. The copy below serves to go
    // back if the new profile does not load.
    SavePlayerProfile();
    PlayerIdentity previous = Player;
    BoundedCopy(Player.name, rest, sizeof Player.name);
    if (LoadPlayerProfile(0)) return;
    if (quiet) {
        char text[kCommandErrorSize];
        std::snprintf(text, sizeof text, UiTexts[TX_3g_cantopen], rest);
        ReportCommandError(text, quiet);
    } else {
        MessageAddPrefixed(path);
    }
    // Reached only when loading failed. The messages above are built from rest and path, so they
    // still name the player that was asked for.
    Player = previous;
}

void NoRace(const char*, const char*, int quiet, int) {
    Numbered(35, quiet);
}

// The computer-driver name tried first (program lifetime).
int ChosenAIName = 0;

bool NameInRace(const RaceRecord& race, const char* name) {
    for (int i = 0; i < race.playerCount; ++i)
        if (strncasecmp(race.slots[i].info.name, name, sizeof race.slots[i].info.name) == 0)
            return true;
    return false;
}

// From the chosen index on, the first name that is neither the player's nor
// one in the race.
bool PickFreeAIName(const RaceRecord& race) {
    for (int tried = 0; tried < AINameCount; ++tried) {
        // The remainder wraps the search round to the start of the list, so beginning at the last
        // name the next one tried is number 0. Each name is tried once.
        int i = (ChosenAIName + tried) % AINameCount;
        const char* name = AINames[i].name;
        if (strcasecmp(name, Player.name) == 0 || NameInRace(race, name)) continue;
        ChosenAIName = i;
        return true;
    }
    return false;
}

void AddAI(const char* word, const char* rest, int quiet, int origin) {
    RaceRecord* race = CurrentRace;
    if (!race || RaceFull(*race)) return NoRace(word, rest, quiet, origin);
    if (rest[0]) {
        int found = -1;
        for (int i = 0; i < AINameCount; ++i)
            if (strcasecmp(AINames[i].name, rest) == 0) found = i;
        if (found < 0) return Text(TX_3g_unknwnai, quiet);
        if (NameInRace(*race, rest)) return Text(TX_3g_drv_alrd, quiet);
        // A name given by the user also becomes the starting point for the next ai without a name.
        // As that driver is then in the race, the search moves on from there.
        ChosenAIName = found;
    } else if (!PickFreeAIName(*race)) {
        return NoRace(word, rest, quiet, origin);
    }
    int slot = -1;
    // AddComputerDriver returns null on success and otherwise the text to report. The slot it
    // fills in is not needed here.
    if (const char* problem = AddComputerDriver(AINames[ChosenAIName].name, &slot))
        ReportCommandError(problem, quiet);
}

bool Dedicated(int quiet) {
    // Used by the commands that act on this computer's own driver. It reports the refusal itself,
    // so callers only have to leave.
    if (StartMode.dedicated == kDedicatedNo) return false;
    Text(TX_3g_comnoded, quiet);
    return true;
}

void SetupScreenAction(const char* word, const char*, int quiet, int) {
    if (!SetupScreenIdle()) return Text(TX_3g_comsetup, quiet);
    // Handled before the dedicated test, so a dedicated host can clear the grid but gets a refusal
    // for ready and cancel.
    if (Is(word, "clear")) return SetupClearCommand();
    if (Dedicated(quiet)) return;
    if (Is(word, "ready"))
        SetupReadyCommand();
    else
        SetupCancelCommand();
}

bool ReplayPlaying() {
    return GameMode == GameReplay || MultiplayerReplayPlaying();
}

// The one player whose name, colours left out and case ignored, is the
// text; -1 for none or more than one.
int FindPlayerByName(const RaceRecord& race, const char* text) {
    char wanted[32], name[32];
    CopyWithoutColours(wanted, text, sizeof wanted, -1);
    int found = -1;
    for (int i = 0; i < race.playerCount; ++i) {
        // A name that fills its field has no terminating zero.
        char raw[sizeof race.slots[i].info.name + 1] = {};
        std::memcpy(raw, race.slots[i].info.name, sizeof race.slots[i].info.name);
        CopyWithoutColours(name, raw, sizeof name, -1);
        if (strcasecmp(name, wanted) != 0) continue;
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}

// The player goes to the spectators: in a running game through the race's
// packets (the peers take a guest's word only for its own players); on a
// setup screen the entry leaves the grid as its remove button takes it off
// (online through the grid's packet, so every peer removes it).
void SpectatePlayer(RaceRecord& race, int index) {
    // A running game comes before the setup screen. If neither applies the player stays where he
    // is, though Spectate still counts the command as done.
    if (CurrentGame)
        QueueRaceControl(7, race.slots[index].info.id, 0, true);
    else if (SetupScreenIdle() && SessionIsOnline())
        QueueGridRemove(race.slots[index].info.id);
    else if (SetupScreenIdle())
        RemovePlayer(race, index);
}

// Falls through (0) without a race or while a replay plays, and for a name
// that no player has.
int Spectate(const char* rest, int quiet) {
    RaceRecord* race = CurrentRace;
    if (!race || ReplayPlaying()) return 0;
    if (rest[0]) {
        int index = FindPlayerByName(*race, rest);
        // An unknown name is not reported as an error: spec has no entry in CommandTable, so
        // RunCommandWord returns 0 and the line is left to the caller.
        if (index < 0) return 0;
        SpectatePlayer(*race, index);
        return 1;
    }
    // Only the form without a name needs a driver here, so a dedicated host can still send others
    // to the spectators by name.
    if (Dedicated(quiet)) return 1;
    int index = -1;
    if (!FindLocalPlayer(*race, &index)) {
        Text(TX_3g_drv_noin, quiet);
        return 1;
    }
    SpectatePlayer(*race, index);
    return 1;
}

void Join(int quiet) {
    if (Dedicated(quiet)) return;
    RaceRecord* race = CurrentRace;
    // The race, its free places, the car and the driver are checked in this order, and only the
    // first obstacle is reported.
    if (!race || RaceFull(*race)) return Numbered(35, quiet);
    if (CarIndex(Config.selectedCar) < 0) return Text(TX_3a_nocarsel, quiet);
    if (FindLocalPlayer(*race)) return Text(TX_3g_drv_alrd, quiet);
    if (SetupScreenIdle())
        SetupJoinCommand();
    else
        RequestJoinRace();
}

// Takes its word and does nothing, so that the line is not passed back to the caller as unknown.
void Ignore(const char*, const char*, int, int) {}

struct CommandEntry {
    const char* word;
    Handler run;
    // False unless a row says otherwise, so a new command that reaches files, programs or sockets
    // must set it itself.
    bool localOnly = false; ///< reaches files, programs or sockets: local lines only
};

// In lookup order. leave, ai, spec and join are looked up first: each
// falls through in some states (RunCommandWord).
const CommandEntry CommandTable[] = {
    {"run", Run, true},
    {"log", Log, true},
    {"exec", Exec, true},
    {"wait", Exec, true},
    {"say", Say},
    {"echo", Echo},
    {"exit", Exit},
    {"entry", Exit},
    {"view", View},
    {"ff", ForceStrength},
    {"fov", Fov},
    {"head_tilt", HeadTilt},
    {"lateral_shift", Shift},
    {"forward_shift", Shift},
    {"vertical_shift", Shift},
    {"wheel_turn", WheelTurn},
    {"press", Press},
    {"ctrl", Press},
    {"shift", Press},
    {"alt", Press},
    {"axis", Axis},
    {"invert", Axis},
    {"button", Button},
    {"key", Key},
    {"hidetext", HideText},
    {"showmouse", ShowMouse},
    {"shifter", Shifter},
    // A function key runs its text as a local line.
    {"ctrlf", FunctionKeyText, true},
    {"altf", FunctionKeyText, true},
    {"speedreduce", SpeedReduce},
    {"reducehalf", SpeedReduce},
    {"loadkb", KbsFile, true},
    {"savekb", KbsFile, true},
    {"autoclutch", AutoClutch},
    {"car", Car},
    {"setup", Setup, true},
    {"colour", Colour, true},
    {"player", ChangePlayer, true},
    {"telvex", Telvex, true},
    {"o", TelvexOut},
    {"sp", SinglePlayer},
    {"mp", Multiplayer},
    {"spr", Replay, true},
    {"mpr", Replay, true},
    {"ready", SetupScreenAction},
    {"cancel", SetupScreenAction},
    {"clear", SetupScreenAction},
    {"out", Ignore},
};

} // namespace

int RunCommandWord(const char* word, const char* rest, int quiet, int origin) {
    // leave: a guest goes from its host; without a race or with a word after
    // it, the line is chat.
    if (Is(word, "leave")) {
        if (rest[0] || !CurrentRace) return 0;
        if (Dedicated(quiet)) return 1;
        // Only a guest has a host to leave; the host itself and an offline game get the refusal.
        // Both outcomes count as handled.
        if (!SessionIsOnline() || SessionIsHosting())
            Text(TX_3g_comguest, quiet);
        else
            RequestLeaveHost();
        return 1;
    }
    if (Is(word, "ai") && !MultiplayerReplayPlaying()) {
        AddAI(word, rest, quiet, origin);
        return 1;
    }
    if (Is(word, "spec") && Spectate(rest, quiet)) return 1;
    // With a word after it, or while a replay plays, join goes on to the table, where it has no
    // entry, and so ends as 0.
    if (Is(word, "join") && !rest[0] && !ReplayPlaying()) {
        Join(quiet);
        return 1;
    }
    for (const CommandEntry& e : CommandTable) {
        if (!Is(word, e.word)) continue;
        // Counts as handled although nothing ran, so a line from elsewhere is dropped silently and
        // does not go back to the caller as ordinary text.
        if (e.localOnly && origin != OriginLocal) return 1;
        e.run(word, rest, quiet, origin);
        return 1;
    }
    return 0;
}

int KeyCodeOf(const char* name) {
    static const struct {
        const char* name;
        int code;
    } keys[] = {{"up", 0x26},   {"down", 0x28},  {"right", 0x27}, {"left", 0x25}, {"less", 0xBC},
                {"more", 0xBE}, {"space", 0x20}, {"enter", 0x0D}, {"esc", 0x1B},  {"tab", 0x09}};
    // A second character is required, so the letter f alone is not taken for a function key.
    if ((name[0] == 'f' || name[0] == 'F') && name[1]) {
        int n = ParseInt(name + 1);
        char check[4];
        std::snprintf(check, sizeof check, "%d", n);
        // Writing the number back and comparing it refuses other spellings: "f01" gives "1", which
        // differs from "01", and "f1x" fails in the same way. f1 becomes 0x70 and f12 becomes
        // 0x7B.
        if (n >= 1 && n <= 12 && std::strcmp(check, name + 1) == 0) return 0x70 + n - 1;
    }
    for (const auto& k : keys)
        if (Is(name, k.name)) return k.code;
    return 0;
}

// Arrow keys have the codes 0x100 to 0x103 here, not the 0x25 to 0x28 that KeyCodeOf returns, so a
// code from there cannot be passed in for them.
void KeyNameOf(int code, char* out, size_t size) {
    static const struct {
        int code;
        UiTextId text;
    } names[] = {{-1, TX_3a_oht_none},    {0, TX_3a_ass_zero},     {1, TX_3a_ass_mlft},
                 {2, TX_3a_ass_mrgt},     {3, TX_3a_ass_mmid},     {4, TX_3a_ass_whup},
                 {5, TX_3a_ass_whdn},     {0x20, TX_3a_ass_spac},  {0x100, TX_3a_ass_upar},
                 {0x101, TX_3a_ass_dnar}, {0x102, TX_3a_ass_rtar}, {0x103, TX_3a_ass_ltar},
                 {0x104, TX_3a_ass_pgup}, {0x105, TX_3a_ass_pgdn}};
    for (const auto& n : names)
        if (n.code == code) return BoundedCopy(out, UiTexts[n.text], size);
    // A code without an entry is shown as the character it stands for.
    char text[2] = {static_cast<char>(code), 0};
    BoundedCopy(out, text, size);
}
