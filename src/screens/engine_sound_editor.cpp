// The engine sound panel over the race view: sliders for every sound value
// of the viewed car's engine, load, save and undo of the sound as an engine
// file, a sound "pack" for all cars, WAV import and export of each engine
// wave, the source switches and the clipping lamp. Every change acts on the
// viewed car at once, so it is heard while driving.
//
// Only the sound travels: loading an engine file takes its sound values and
// waves and leaves the engine's running parameters (power, revs, turbo) as
// the race has them, so the race itself never changes from here.
#include "screens/sound_editors.h"

#include "screens/game_keys.h"

#include "core/base/car_table.h"
#include "core/base/file_helpers.h"
#include "core/base/player_profile.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "race/game_session.h"
#include "sound/car/car_sound.h"
#include "sound/car_mixer.h"
#include "sound/wav_file.h"
#include "ui/ui.h"
#include "vehicle/car.h"
#include "vehicle/engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The panel's coordinates run downward, with -1 at the top. Gap is wider than RowHeight, so the
// second line of buttons that SourceButtons puts under a row stays clear of a row that follows a
// gap.
constexpr float Left = kEngineSoundPanelLeft, Right = 1.0f, RowHeight = 0.05f, Gap = 0.075f;
constexpr float SourceLeft = 0.9f;
constexpr char EnginePath[] = "data\\engine\\%s.eng";
constexpr char WavePath[] = "data\\engine\\%s.wav";

struct SliderRow {
    const char* label;
    // Index into EngineSoundParams::value, used by SliderRows to hand the slider a pointer to that
    // number.
    int value; ///< EngineSoundValue
    float minimum, maximum;
    // It serves as the bit number in the car's sourceMask and, up to 7, also as the wave index
    // given to the import and export dialogs, so the two numberings must agree.
    int source;     ///< the source switched on this row, -1 none
    bool gapBefore; ///< a blank gap separates it from the row above
    bool turboOnly; ///< shown for a car with a turbo only
};

// Top to bottom as drawn. Each label is also the printf format of its value. A row with a source
// up to 7 needs a following row without a source, or a gap, because its load and save buttons take
// the right end of the next line.
const SliderRow Rows[] = {
    {"Exhaust pulse tone %.2f", SoundPulseTone, 1, 3, 0, false, false},
    {"Off power tone %.2f", SoundOffPowerTone, 0.1f, 1, -1, false, false},
    {"Off power volume %.2f", SoundOffPowerVolume, 0.1f, 1, -1, false, false},
    {"Idle volume boost %.2f", SoundIdleVolumeBoost, 0, 1, -1, false, false},
    {"Unevenness %.2f", SoundUnevenness, 0, 0.05f, -1, false, false},
    {"Exhaust pipe tone %.0f", SoundPipeTone, 20, 50, -1, false, false},
    {"Tone variation %.2f", SoundToneVariation, 0, 1, -1, false, false},
    {"Header MIX %.2f", SoundHeaderMix, 0, 1, -1, false, false},
    {"Collector MIX %.2f", SoundCollectorMix, 0, 1, -1, false, false},
    {"Tail MIX %.2f", SoundTailMix, 0, 1, -1, false, false},
    {"Silencers %.2f", SoundSilencers, 0.15f, 0.5f, -1, false, false},
    {"Exhaust volume %.1f", SoundExhaustVolume, 0.5f, 6, -1, false, false},
    {"Cockpit muffling %.2f", SoundCockpitMuffling, 0.8f, 0.95f, -1, false, false},
    {"Turbo recorded @ %.0f rpm", SoundTurboRecordedRpm, 50000, 150000, 1, true, true},
    {"Turbo muffler %.2f", SoundTurboMuffler, 0.5f, 0.9f, -1, false, true},
    {"Turbo volume %.1f", SoundTurboVolume, 0.1f, 2, -1, false, true},
    {"Dump valve muffler %.2f", SoundDumpValveMuffler, 0.5f, 0.9f, 5, true, true},
    {"Dump valve volume %.1f", SoundDumpValveVolume, 0.1f, 2, -1, false, true},
    {"Gear whine recorded @ %.0f rpm", SoundWhineRecordedRpm, 500, 10000, 3, true, false},
    {"Gear whine muffler %.2f", SoundWhineMuffler, 0.5f, 0.9f, -1, false, false},
    {"Gear whine volume %.1f", SoundWhineVolume, 0.1f, 2, -1, false, false},
    {"Air intake muffler %.2f", SoundIntakeMuffler, 0.5f, 0.9f, 4, true, false},
    {"Air intake volume %.1f", SoundIntakeVolume, 0.1f, 2, -1, false, false},
    {"Gear shift muffler %.2f", SoundShiftMuffler, 0.5f, 0.9f, 6, true, false},
    {"Gear shift volume %.1f", SoundShiftVolume, 0.1f, 2, -1, false, false},
    {"Starter muffler %.2f", SoundStarterMuffler, 0.5f, 0.9f, 7, true, false},
    {"Starter volume %.1f", SoundStarterVolume, 0.1f, 2, -1, false, false},
    {"Wind volume %.1f", SoundWindVolume, 0.5f, 1, 8, true, false},
    {"Skid volume %.1f", SoundSkidVolume, 0.5f, 1, 9, true, false},
};

// The panel's state. Race lifetime: it follows the viewed car; another car
// starts it afresh.
struct EngineSoundEditor {
    // Compared with the viewed car through EditedCar before a callback uses it, since a dialog may
    // answer after the view has changed.
    Car* car = nullptr;
    // Holds the whole sound, name included, and SliderChanged copies all of it to the car. Code
    // that changes the car's sound by another way must call Refresh, or the next slider move puts
    // the old values back.
    EngineSoundParams work; ///< the working copy the sliders edit
    // Set by a slider move or a wave import, cleared by load, save, undo or a pack that reaches
    // this car. Save and Undo are offered only while it is set.
    bool changed = false;
    int pendingWave = 0;
    int waveLimit = 0;
    bool waveLooping = false;
};
EngineSoundEditor editor;

// The car the panel edits while it is still the viewed car of the running
// game; null once the game or the view moved on (a dialog can outlive both).
Car* EditedCar() {
    if (!CurrentGame || CurrentGame->viewedCar != editor.car) return nullptr;
    return editor.car;
}

void Refresh() {
    if (editor.car) editor.work = editor.car->engine.sound;
}

void RestartSound() {
    if (!EditedCar()) return;
    // The sound starts again from the edited values; the sources the panel
    // switched off stay off.
    if (CarSoundState* state = FindCarSoundState(*editor.car)) {
        // The mask is part of the state being initialised, so it is read before InitCarSound and
        // written back after it.
        const uint32_t mask = state->sourceMask;
        InitCarSound(*state, *editor.car);
        state->sourceMask = mask;
    }
}

// The sound of an engine file into the car: its values and waves, nothing
// of the running engine. False when the file does not read.
bool TakeSoundFrom(Car& car, const char* path) {
    // The file is read into a local copy of the engine, so a failed load returns before the car
    // has been touched. The car's old sound values are reset in that copy first.
    EngineModel loaded = car.engine;
    InitEngineSoundParams(loaded.sound);
    if (!LoadEngineFile(loaded, path)) return false;
    car.engine.sound = loaded.sound;
    // The waves change places with those of the local copy, so the car's previous ones go out with
    // it on return. Nothing but the sound and the waves is written to the car.
    for (int w = 0; w < EngineWaveCount; ++w) std::swap(car.engine.waves[w], loaded.waves[w]);
    return true;
}

// The car's own sound: the driver's choice for the car, else its default.
void ReloadOwnSound(Car& car) {
    char path[96];
    PlayerCarEntry* entry = PlayerCarSettingsByCode(car.carCode);
    char name[40];
    // An empty choice, or one that cannot be a file name, falls back to the default: a car with
    // code ABC then reads data\engine\ABC_DEFAULT.eng.
    if (entry && entry->engineSound[0] && NameFitsFileName(entry->engineSound))
        BoundedCopy(name, entry->engineSound, sizeof name);
    else
        std::snprintf(name, sizeof name, "%s_DEFAULT", car.carCode);
    std::snprintf(path, sizeof path, EnginePath, name);
    char kept[32];
    // TakeSoundFrom replaces the whole sound, name included, so the name is put aside here and
    // restored below. An undo thus brings back values and waves but leaves the shown name as it
    // was.
    BoundedCopy(kept, car.engine.sound.name, sizeof kept);
    TakeSoundFrom(car, path);
    BoundedCopy(car.engine.sound.name, kept, sizeof car.engine.sound.name);
}

// The name as the driver's engine sound choice and the sound's name; the
// car's default is kept as no choice.
void ChooseSound(Car& car, const char* name) {
    char fallback[40];
    std::snprintf(fallback, sizeof fallback, "%s_DEFAULT", car.carCode);
    // Case does not matter: for car ABC, "abc_default" is stored as an empty name, which TopRow
    // shows as DEFAULT and ReloadOwnSound turns back into the default file.
    const bool byDefault = strcasecmp(name, fallback) == 0;
    BoundedCopy(car.engine.sound.name, byDefault ? "" : name, sizeof car.engine.sound.name);
    if (PlayerCarEntry* entry = PlayerCarSettingsByCode(car.carCode))
        BoundedCopy(entry->engineSound, byDefault ? "" : name, sizeof entry->engineSound);
}

void Loaded(Screen* screen, const char* name, intptr_t) {
    // The car is looked up again when the dialog answers; if the view moved on while the name was
    // typed, nothing is loaded.
    Car* car = EditedCar();
    if (!car || !NameFitsFileNameOrSay(name)) return;
    char path[96];
    std::snprintf(path, sizeof path, EnginePath, name);
    if (!TakeSoundFrom(*car, path)) {
        ShowMessage2(screen, UiText(53), name);
        return;
    }
    // The name is set before Refresh so that the working copy takes it too. RestartSound comes
    // last because it starts from the car's new values and waves.
    ChooseSound(*car, name);
    Refresh();
    editor.changed = false;
    RestartSound();
}

void Saved(Screen* screen, const char* name, intptr_t) {
    Car* car = EditedCar();
    if (!car || !NameFitsFileNameOrSay(name)) return;
    char path[96];
    std::snprintf(path, sizeof path, EnginePath, name);
    // A failed save leaves the changed mark set, so Save and Undo stay available. A good one needs
    // no RestartSound, as the values heard are the same.
    if (!SaveEngineFile(car->engine, path, screen)) return;
    ChooseSound(*car, name);
    Refresh();
    editor.changed = false;
}

void OpenLoad(Screen* screen, intptr_t, intptr_t) {
    OpenTextEntry(screen, Loaded, "Enter name of engine to LOAD", 32, 0, "", 0, DialogLoadFile,
                  EnginePath);
}

void OpenSave(Screen* screen, intptr_t, intptr_t) {
    if (!editor.changed) return;
    OpenTextEntry(screen, Saved, "Enter name of engine to SAVE", 32, 0, editor.work.name, 0,
                  DialogSaveFile, EnginePath);
}

void Undo(Screen*, intptr_t, intptr_t) {
    // EditedCar is tested first, which also makes sure that the car pointer used below is not
    // null.
    if (!EditedCar() || !editor.changed) return;
    ReloadOwnSound(*editor.car);
    Refresh();
    editor.changed = false;
    RestartSound();
}

void PackEntered(Screen* screen, const char* pack, intptr_t) {
    // The car may be null here; the pack is then still recorded as the driver's choice for the
    // cars, but no running engine is changed.
    LoadEngineSoundPack(screen, EditedCar(), pack);
}

void OpenPack(Screen* screen, intptr_t, intptr_t) {
    OpenTextEntry(screen, PackEntered, "Enter name of PACK to LOAD", 28, 0, "", 0, DialogName,
                  nullptr);
}

void CloseClicked(Screen*, intptr_t, intptr_t) {
    CloseEngineSoundEditor();
}

// The slider has already written its number into the working copy through the pointer from
// SliderRows; this tidies the copy and passes it to the car.
void SliderChanged(Screen*, intptr_t, intptr_t) {
    Car* car = EditedCar();
    if (!car) return;
    float& turbo = editor.work.value[SoundTurboRecordedRpm];
    // Snaps to steps of 5000: 87300 / 5000 is 17.46, rounds to 17 and gives 85000. This runs for a
    // move of any slider, so a loaded value between steps is snapped as well. Both slider limits
    // are multiples of the step, so rounding cannot leave the range.
    turbo = std::round(turbo / 5000) * 5000;
    float& whine = editor.work.value[SoundWhineRecordedRpm];
    // The same in steps of 500: 1240 becomes 1000 and 1260 becomes 1500.
    whine = std::round(whine / 500) * 500;
    car->engine.sound = editor.work;
    editor.changed = true;
}

// Points into the live sound state, or is null without an edited car or a state for it. Callers
// use it at once and do not keep it, so each click or frame looks it up anew.
uint32_t* Mask() {
    CarSoundState* state = EditedCar() ? FindCarSoundState(*editor.car) : nullptr;
    return state ? &state->sourceMask : nullptr;
}

void ToggleSource(Screen*, intptr_t, intptr_t bit) {
    // Flips one bit: with all sources on, bit 3 turns 0xFFFFFFFF into 0xFFFFFFF7, and a second
    // click restores it.
    if (uint32_t* mask = Mask()) *mask ^= 1u << bit;
}

void SoloSource(Screen*, intptr_t, intptr_t bit) {
    // A click on source 4 leaves 0x10, that source alone; a second click finds exactly 0x10 and
    // switches all on. Individual switches set before the solo are not brought back.
    if (uint32_t* mask = Mask()) *mask = *mask == 1u << bit ? 0xFFFFFFFFu : 1u << bit;
}

void WaveImported(Screen* screen, const char* name, intptr_t wave) {
    Car* car = EditedCar();
    if (!car || !NameFitsFileNameOrSay(name) || wave < 0 || wave >= EngineWaveCount) return;
    char path[96];
    std::snprintf(path, sizeof path, WavePath, name);
    // The wave index travels through the dialog, but the size limit and looping flag are those
    // OpenImport left in the editor.
    if (!ImportWaveFile(car->engine.waves[wave], screen, path, size_t(editor.waveLimit),
                        editor.waveLooping))
        return;
    // The wave went straight into the car and the working copy holds no waves, so no Refresh is
    // needed. Undo still reverts it, because reloading the file brings its waves as well.
    editor.changed = true;
    RestartSound();
}

void OpenImport(Screen* screen, intptr_t, intptr_t wave) {
    const char* title = "Looping wave (max 64 KB)";
    // The limit is half the byte size in the title: 64 KB is 65536 bytes and gives 32768, 8 KB
    // gives 4096. These defaults hold for each wave not singled out below.
    editor.waveLimit = 32768;
    editor.waveLooping = true;
    if (wave == WaveExhaustPulse) {
        title = "Exhaust pulse (max 8 KB)";
        editor.waveLimit = 4096;
        editor.waveLooping = false;
    } else if (wave == WaveGearShift) {
        title = "Gear shift (max 16 kb)";
        editor.waveLimit = 8192;
        editor.waveLooping = false;
    } else if (wave == WaveStarter) {
        title = "Starter motor (max 64 KB)";
        // The starter keeps the default limit and only drops the looping.
        editor.waveLooping = false;
    }
    editor.pendingWave = int(wave);
    OpenTextEntry(screen, WaveImported, title, 32, wave, "", 0, DialogLoadFile, WavePath);
}

void WaveExported(Screen* screen, const char* name, intptr_t wave) {
    Car* car = EditedCar();
    if (!car || !NameFitsFileNameOrSay(name) || wave < 0 || wave >= EngineWaveCount) return;
    char path[96];
    std::snprintf(path, sizeof path, WavePath, name);
    ExportWaveFile(car->engine.waves[wave], screen, path);
}

void OpenExport(Screen* screen, intptr_t, intptr_t wave) {
    OpenTextEntry(screen, WaveExported, "Enter name of wave to save", 32, wave, "", 0,
                  DialogSaveFile, WavePath);
}

const UiColour* Lit(bool on) {
    return on ? &InterfaceColours.textSelected : &InterfaceColours.textUnselected;
}

void TopRow(Screen* screen) {
    const float t = -1, b = -0.95f;
    const char* name = editor.work.name[0] ? editor.work.name : "DEFAULT";
    ButtonAddText(screen, Left, t, 0.5f, b, 0, name, 0, 0, ButtonPlain, nullptr, OpenLoad);
    ButtonAdd(screen, 0.5f, t, 0.5875f, b, 0, UiTexts[TX_3a_sml_load], 0, 0, ButtonPlain, nullptr,
              OpenLoad);
    // The two buttons have fixed places, so PACK stays where it is whether they are shown or not.
    if (editor.changed) {
        ButtonAdd(screen, 0.5875f, t, 0.675f, b, 0, UiTexts[TX_3a_sml_save], 0, 0, ButtonPlain,
                  nullptr, OpenSave);
        ButtonAdd(screen, 0.675f, t, 0.7625f, b, 0, UiTexts[TX_3a_sml_undo], 0, 0, ButtonPlain,
                  nullptr, Undo);
    }
    ButtonAddText(screen, 0.7625f, t, 0.85f, b, 0, "PACK", 0, 0, ButtonPlain, nullptr, OpenPack);
    // The clipping lamp is also the panel's close button. It is added with an empty text when
    // nothing clips, so that the corner can be clicked at any time.
    ButtonAddText(screen, SourceLeft, t, Right, b, 0, CarMixer.clipping ? "CLIPPING" : "", 0, 0,
                  ButtonPlain, CarMixer.clipping ? &InterfaceColours.buttonRed : nullptr,
                  CloseClicked);
}

void SourceButtons(Screen* screen, int source, float y) {
    const uint32_t* mask = Mask();
    // Without a sound state there is no mask: the source shows as off and clicks on its buttons
    // change nothing.
    const bool on = mask && ((*mask >> source) & 1u);
    ButtonAddText(screen, SourceLeft, y, SourceLeft + 0.03f, y + RowHeight, source, "\x95", 0, 0,
                  ButtonPlain, Lit(on), SoloSource);
    ButtonAdd(screen, SourceLeft + 0.03f, y, Right, y + RowHeight, source, on ? "on" : "off", 0, 0,
              ButtonPlain, Lit(on), ToggleSource);
    // Wind and skid, sources 8 and 9, have switches only. For the others the source number is
    // passed on as the wave index.
    if (source > 7) return;
    const float y2 = y + RowHeight;
    ButtonAddText(screen, SourceLeft, y2, SourceLeft + 0.05f, y2 + RowHeight, source, "L", 0, 0,
                  ButtonPlain, nullptr, OpenImport);
    ButtonAddText(screen, SourceLeft + 0.05f, y2, Right, y2 + RowHeight, source, "S", 0, 0,
                  ButtonPlain, nullptr, OpenExport);
}

// The rows shown and the bottom of the last one.
float LastRowBottom(bool turbo) {
    // These steps must match those in SliderRows, or the background no longer fits the rows.
    // Without a turbo, 24 rows and 6 gaps give -0.95 + 1.2 + 0.45 = 0.70.
    float y = -0.95f;
    for (const SliderRow& r : Rows) {
        if (r.turboOnly && !turbo) continue;
        if (r.gapBefore) y += Gap;
        y += RowHeight;
    }
    return y;
}

void SliderRows(Screen* screen, bool turbo) {
    float y = -0.95f;
    const InterfaceColourSet& C = InterfaceColours;
    for (const SliderRow& r : Rows) {
        if (r.turboOnly && !turbo) continue;
        if (r.gapBefore) y += Gap;
        float* value = &editor.work.value[r.value];
        ButtonAdd(nullptr, Left, y, 0.5f, y + RowHeight, *value, r.label, 0, 0, NumberLeft,
                  &C.textUnselected, nullptr);
        // The slider gets the address of the number in the editor, which has static lifetime, so
        // the pointer stays good between frames.
        ButtonAdd(screen, 0.5f, y + 0.005f, 0.88f, y + RowHeight - 0.005f, value, r.minimum,
                  r.maximum, r.label, FloatSlider, &C.bigText, SliderChanged);
        if (r.source >= 0) SourceButtons(screen, r.source, y);
        y += RowHeight;
    }
}

} // namespace

void DrawEngineSoundEditor(Car& car, Screen* screen) {
    // Runs on each draw, so a change of view is noticed here. The former car keeps the sound
    // edited so far, but its changed mark is dropped with the old state.
    if (editor.car != &car) {
        editor = EngineSoundEditor{};
        editor.car = &car;
        Refresh();
    }
    const bool turbo = car.engine.flags & EngineTurbo;
    ButtonAdd(nullptr, Left - 0.02f, -1, Right, LastRowBottom(turbo) + 0.02f, 0, "", 0, 2,
              PanelLabelCentre, &InterfaceColours.bigText, nullptr);
    TopRow(screen);
    SliderRows(screen, turbo);
}

void CloseEngineSoundEditor() {
    // Clearing the car makes EditedCar return null, so a dialog still open has no effect when it
    // answers. The edited sound stays on the car.
    editor = EngineSoundEditor{};
    // Another overlay value is left alone.
    if (GameKeys.analysisOverlay == 2) GameKeys.analysisOverlay = 0;
}

int LoadEngineSoundPack(Screen* screen, Car* viewed, const char* pack) {
    // An empty name counts as DEFAULT and clears the stored choice of each car whose default file
    // exists.
    const bool byDefault = !pack[0] || strcasecmp(pack, "DEFAULT") == 0;
    if (!byDefault && !NameFitsFileNameOrSay(pack)) return 0;
    int found = 0;
    const char* only = nullptr;
    for (int i = 0; i < CarCount; ++i) {
        const char* code = CarNameTable[i].code;
        char name[40], path[96];
        if (byDefault)
            std::snprintf(name, sizeof name, "%s_DEFAULT", code);
        else
            std::snprintf(name, sizeof name, "%s_%s", code, pack);
        std::snprintf(path, sizeof path, EnginePath, name);
        // A pack need not cover all cars: with pack LOUD, car ABC needs ABC_LOUD.eng, and a car
        // without its file keeps its present choice.
        if (!platform::FileExists(path)) continue;
        ++found;
        only = code;
        if (PlayerCarEntry* entry = PlayerCarSettingsByCode(code))
            BoundedCopy(entry->engineSound, byDefault ? "" : name, sizeof entry->engineSound);
        if (viewed && strcasecmp(viewed->carCode, code) == 0) {
            TakeSoundFrom(*viewed, path);
            BoundedCopy(viewed->engine.sound.name, byDefault ? "" : name,
                        sizeof viewed->engine.sound.name);
            // With the panel open on this car, the working copy must be read again, or the next
            // slider move would write the old sound over the pack's.
            if (editor.car == viewed) {
                Refresh();
                editor.changed = false;
                RestartSound();
            }
        }
    }
    // The count is of files present, and the remembered code is shown only when there was exactly
    // one.
    if (found == 0)
        ShowWarning(screen, "No files in pack", pack);
    else if (found == 1)
        ShowMessageF(screen, "New engine sound for %s only", only);
    else
        ShowMessageF(screen, "New engine sound for %d cars", found);
    return found;
}
