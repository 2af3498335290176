/*
 * Keeps one car turning on the race setup screen and looks after the skins that the race's entries
 * name. Each draw runs down the timer of a clicked grid entry, picks the entry's car or the
 * player's own choice, reloads only when that description has changed, then moves the car on and
 * draws it. All of this works on one shared preview state, whose dirty flag asks the next draw to
 * drop the selection and read the own choice again. The skin check is separate and works through
 * the entries one skin per call.
 */
#include "screens/setup_preview.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/text.h"
#include "net/downloads.h"
#include "presentation/car_draw.h"
#include "race/missing_skins.h"
#include "race/race_record.h"
#include "render/skin_files.h"
#include "render/view.h"
#include "ui/screen.h"
#include "vehicle/car.h"
#include "vehicle/car_place.h"
#include "vehicle/car_position_packet.h"
#include "vehicle/physics_track.h"
#include "world/world.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr int SelectionMs = 4000;

// A selected value of -1 means that no grid entry is picked and the own choice is shown. The
// heading survives ResetSetupPreview, so the car turns on from where it was when another one is
// loaded.
struct PreviewState {
    Car* car = nullptr;
    char carName[32] = {};
    CarInfo shown{};  ///< what the loaded car was made from
    CarInfo choice{}; ///< the player's own choice, taken when the preview was reset
    bool choiceValid = false;
    bool dirty = true;
    int selected = -1;
    int selectionMs = 0;
    uint16_t heading = 0xE000;
};
PreviewState preview; // the race setup screen's lifetime

void FreeCar() {
    DestroyCar(preview.car);
    preview.car = nullptr;
    preview.carName[0] = 0;
}

// The description and name are recorded before anything can fail. UpdatePreviewCar then finds them
// unchanged and does not try a car that cannot be loaded again on every frame.
void LoadPreviewCar(const CarInfo& info, const RaceEntry* entry) {
    FreeCar();
    preview.shown = info;
    BoundedCopy(preview.carName, info.carName, sizeof preview.carName);
    const char* code = CarShortName(info.carName);
    if (!code) return;
    LogPrintf("Race setup : data\\veh\\%s.veh", code);
    CarReadOptions options;
    options.setupChoice = -1;
    options.setupRecord = &info.setup;
    ColourConfig colours;
    std::memcpy(&colours, info.colour, sizeof colours);
    // Without a colour name the colour options keep their defaults.
    if (colours.name[0]) {
        options.colourChoice = -1;
        options.colourRecord = &colours;
    }
    options.skinDate = info.skinStamp;
    if (entry) {
        options.driverModel = entry->info.figure;
        options.numberPlate = entry->info.plate;
    }
    Car* car = CreateCarFromFile(code, options);
    if (!car) return;
    car->previewCar = 1;
    if (entry) BoundedCopy(car->helmetSkin, entry->info.helmetSkin, sizeof car->helmetSkin);
    CarResetState(*car);
    preview.car = car;
}

// The car to show this frame: the selected entry's, else the own choice.
void UpdatePreviewCar(const RaceRecord* race) {
    const int count = race ? race->playerCount : 0;
    // The entry may have left the race since it was clicked. Going back to the own choice here
    // also keeps the slot access below in range and away from a null race.
    if (preview.selected >= count) preview.dirty = true;
    if (preview.dirty) {
        ResetSetupPreview();
        // Cleared after the reset, because ResetSetupPreview sets the flag itself. The other way
        // round the car would be reloaded every frame.
        preview.dirty = false;
        preview.choiceValid = ApplyChosenCar(preview.choice);
    }
    const RaceEntry* entry = preview.selected >= 0 ? &race->slots[preview.selected] : nullptr;
    const CarInfo* info = entry ? &entry->carInfo : preview.choiceValid ? &preview.choice : nullptr;
    if (!info || !info->carName[0]) return FreeCar();
    // Compares the whole description byte by byte, so a change of setup or colours reloads the car
    // as well as a change of model.
    if (!preview.carName[0] || std::memcmp(info, &preview.shown, sizeof *info) != 0)
        LoadPreviewCar(*info, entry);
}

// Runs fn with the track world and the physics scene's track hidden, so that a
// preview car stands on the flat ground alone.
template <typename Fn> void WithoutTrack(Fn fn) {
    TrackWorld* const world = CurrentWorld;
    PhysicsTrack* const track = CurrentPhysicsScene.track;
    CurrentWorld = nullptr;
    CurrentPhysicsScene.track = nullptr;
    fn();
    CurrentPhysicsScene.track = track;
    CurrentWorld = world;
}

} // namespace

// A frame time of zero or less is passed on as 0 milliseconds with the flag set, so a negative
// time cannot turn into a huge unsigned one.
void CatchUpPreviewCar(Car& car, int frameMs) {
    WithoutTrack(
        [&] { CarCatchUp(car, uint32_t(frameMs > 0 ? frameMs : 0), frameMs <= 0, -9.81f); });
}

// The position is set after the state reset and before the placing, which starts from it.
void DropPreviewCar(Car& car, const FixedVector& at) {
    WithoutTrack([&] {
        CarResetState(car);
        car.position = at;
        PlaceCarOnTrack(car, 0, 1, 1);
    });
}

void ResetSetupPreview() {
    FreeCar();
    preview.dirty = true;
    preview.selected = -1;
    preview.selectionMs = 0;
}

// The car is destroyed first, since the fresh state overwrites the only pointer to it. Unlike
// ResetSetupPreview this also forgets the own choice and the heading.
void FreeSetupPreview() {
    FreeCar();
    preview = PreviewState{};
}

// Any index is accepted, as the next draw checks it against the race. Clicking again restarts the
// full 4000 ms.
void SelectSetupGridEntry(int index) {
    preview.selected = index;
    preview.selectionMs = SelectionMs;
}

int SetupSelectedEntry() {
    return preview.selected;
}

const char* SetupPreviewCarName() {
    return preview.carName;
}

void DrawSetupPreview(const RaceRecord* race, int gameMs) {
    if (preview.selectionMs > 0) {
        preview.selectionMs -= gameMs;
        const bool local = race && preview.selected >= 0 && preview.selected < race->playerCount &&
                           race->slots[preview.selected].info.type == PlayerLocalDriver;
        // When the time is up the view returns to the own choice, except for a local driver's
        // entry, which stays selected.
        if (preview.selectionMs <= 0 && !local) preview.dirty = true;
    }
    UpdatePreviewCar(race);
    Car* car = preview.car;
    if (!car) return;
    CatchUpPreviewCar(*car, gameMs);
    // Grows by 4 a millisecond and wraps in 16 bits, coming round after 65536 / 4 = 16384 ms.
    preview.heading = uint16_t(preview.heading + 4 * gameMs);
    // Right of the grid, between the driver's name and the car's row.
    Preview.centreX = 0.45f;
    Preview.centreY = -0.5f;
    Preview.widthFraction = 0.5f;
    Preview.heightFraction = 0.4f;
    DrawCarPreview(*car, preview.heading, 0xC38E, 0, 0, 0.3f, 7.0f, 1.0f);
}

// A skin that is on no disk here is noted as missing (the replays keep the
// list) and asked for where the session's host offers downloads.
void RequestMissingSkin(const char* code, const char* skin) {
    if (!SkinNameValid(code) || !SkinNameValid(skin) || strcasecmp(skin, "DEFAULT") == 0) return;
    // One fetched while a game ran and held in memory is installed now.
    InstallDownloadedSkin(code, skin);
    if (strcasecmp(ChooseSkinSource(code, skin).skin, "DEFAULT") != 0) return;
    AddMissingSkin(code, skin);
    const int setting = strcasecmp(code, "HEL") == 0 ? Config.helmetSkins : Config.autoGetSkins;
    QueueSkinDownload(code, skin, true, setting == 2, false);
}

// Does at most one skin per call, so the loading is spread over many calls. All car skins come
// before the first helmet skin.
void CheckNextSkin(RaceRecord& race) {
    for (int pass = 0; pass < 2; ++pass) {
        const uint8_t bit = uint8_t(1 << pass);
        for (int i = 0; i < race.playerCount; ++i) {
            RaceEntry& e = race.slots[i];
            if (e.skinChecks & bit) continue;
            // Marked before the work, so a skin that fails to load is not tried again on the next
            // call.
            e.skinChecks |= bit;
            if (pass == 0) {
                const char* code = CarShortName(e.carInfo.carName);
                char skin[16];
                BoundedCopy(skin, reinterpret_cast<const char*>(e.carInfo.colour), sizeof skin);
                // An entry without a skin uses up no call: the loop goes straight on to the next
                // one.
                if (!code || !skin[0]) continue;
                RequestMissingSkin(code, skin);
                LoadSkinTexture(code, skin);
            } else {
                if (!e.info.helmetSkin[0]) continue;
                char skin[16];
                BoundedCopy(skin, e.info.helmetSkin, sizeof skin);
                RequestMissingSkin("HEL", skin);
                LoadSkinTexture("HEL", skin);
            }
            return;
        }
    }
}
