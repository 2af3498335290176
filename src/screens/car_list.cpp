// The car list: the 20 cars in a grid of four rows of five, each with its
// preview picture ("data\pic\x_<code>.jpg", its grey form for a car the host
// does not allow). Opened over the garage; picking a car hands its name to
// the garage and closes the list, as does the back button. The pictures load
// a few a frame, within the frame's budget for sliced work: all forty at once
// held the frame for seconds in a slow build, and online the session, which
// steps between frames, missed its host's time-out.
#include "screens/car_list.h"
#include "screens/front_end.h"
#include "screens/garage.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/host_rules.h"
#include "core/base/log.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "net/transport.h"
#include "platform/render_states.h"
#include "render/batch.h"
#include "render/frame.h"
#include "render/game_textures.h"
#include "render/state_cache.h"
#include "render/texture.h"
#include "ui/ui.h"

#include <cstdio>
#include <strings.h>

namespace {

struct CarListScreen {
    Screen screen;
    int firstCar = 0;                  ///< added to every car index (always 0)
    Material* pictures[CarCount] = {}; ///< colour previews by car table row
    Material* greyPictures[CarCount] = {};
    int picturesLoaded = 0; ///< cars whose two pictures were asked for, in slot order
};
// Alive from CreateCarListScreen until its frame sees it closed.
CarListScreen carList;

constexpr float Columns[5] = {-0.78f, -0.39f, 0, 0.39f, 0.78f};
constexpr float Rows[4] = {-0.57f, -0.15f, 0.27f, 0.69f};
constexpr uint32_t GreyTint = 0xB0B0B0B0u;

// A picture that is not there leaves its slot empty, without an error line;
// one that does not load is said once and leaves the slot empty too.
Material* LoadPicture(const char* code, const char* extension) {
    char name[24];
    std::snprintf(name, sizeof name, "x_%s.%s", code, extension);
    return GetPicture(name);
}

void FreePictures() {
    for (int i = 0; i < CarCount; ++i) {
        FreeMaterialAndTexture(&carList.pictures[i]);
        FreeMaterialAndTexture(&carList.greyPictures[i]);
    }
}

// The next cars' pictures in slot order, at least one car's a frame and more
// while the frame's budget lasts; outside a frame (no budget) all of them.
// A device reset starts them again (the old pointers are dropped, not freed).
void LoadCarPreviews() {
    while (carList.picturesLoaded < CarListSlots) {
        const int car = CarListCar(carList.picturesLoaded++) + carList.firstCar;
        if (car >= 0 && car < CarCount) {
            carList.pictures[car] = LoadPicture(CarNameTable[car].code, "jpg");
            carList.greyPictures[car] = LoadPicture(CarNameTable[car].code, "jbw");
        }
        if (carList.picturesLoaded == CarListSlots) LogLine("car list: pictures loaded");
        if (WorkBudget.Spent()) break;
    }
    // The next frame goes on loading, even on a screen that does not animate.
    if (carList.picturesLoaded < CarListSlots) ScreenAnimating = true;
}

void CloseCarList(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

void CarClicked(Screen* screen, intptr_t, intptr_t car) {
    const int index = int(car);
    if (index < 0 || index >= CarCount) return;
    const char* name = CarNameTable[index].fullName;
    if (!HostAllowsCar(index)) {
        char text[96];
        std::snprintf(text, sizeof text, UiTexts[TX_3g_host_dis], name);
        UiMessage(text, ColourInfo);
        LogPrintf("car list: %s", text);
        return;
    }
    LogPrintf("car list: picked %s", name);
    if (strcasecmp(name, Config.selectedCar) != 0) GarageCarChosen(name);
    CloseCarList(screen, 0, 0);
}

void DrawPicture(Material* picture, float x, float y, uint32_t colour) {
    if (!picture) return;
    const float halfHeight = 0.08f * Frame.aspect, centre = y - 0.17f;
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    Batch2DBegin(picture);
    uint32_t a = Batch2DVertex(x - 0.2f, centre - halfHeight, 0, 0.3f, colour);
    uint32_t b = Batch2DVertex(x + 0.2f, centre - halfHeight, 1, 0.3f, colour);
    uint32_t c = Batch2DVertex(x + 0.2f, centre + halfHeight, 1, 0.7f, colour);
    uint32_t d = Batch2DVertex(x - 0.2f, centre + halfHeight, 0, 0.7f, colour);
    Batch2DQuad(a, b, c, d);
    Batch2DFlush();
    SetRenderStateCached(rs::kAlphaBlendEnable, 0);
}

void DrawSlot(Screen* screen, int slot) {
    const int car = CarListCar(slot) + carList.firstCar;
    if (car < 0 || car >= CarCount) return;
    const float x = Columns[slot % 5], y = Rows[slot / 5];
    const CarNameRow& row = CarNameTable[car];
    const bool allowed = HostAllowsCar(car);
    if (allowed)
        DrawPicture(carList.pictures[car], x, y, 0xFFFFFFFFu);
    else
        DrawPicture(carList.greyPictures[car], x, y, GreyTint);
    ButtonAdd(screen, x - 0.2f, y - 0.34f, x + 0.2f, y, car, "", 0, 0, HotArea, nullptr,
              CarClicked);
    if (!allowed) {
        ButtonAdd(screen, x - 0.17f, y, x + 0.17f, y + 0.06f, car, row.fullName, 0, 0, ButtonPlain,
                  &InterfaceColours.textUnavailable, CarClicked);
        return;
    }
    const bool chosen = strcasecmp(row.fullName, Config.selectedCar) == 0;
    const UiColour* colour = chosen ? &InterfaceColours.textSelected : &InterfaceColours.buttonCol;
    ButtonAdd(screen, x - 0.17f, y, x + 0.1f, y + 0.06f, car, row.fullName, 0, 0, ButtonPlain,
              colour, CarClicked);
    ButtonAdd(screen, x + 0.1f, y, x + 0.17f, y + 0.06f, car, row.code, 0, 0, ButtonPlain, colour,
              CarClicked);
}

Screen* CarListFrame(Screen* screen) {
    if (!screen->alive) {
        FreePictures();
        carList = CarListScreen{};
        return nullptr;
    }
    RunScreenChild(screen);
    LoadCarPreviews();
    if (ScreenPoll(screen)) return screen;
    AddStandardButton(screen, 0, CloseCarList, nullptr);
    for (int slot = 0; slot < CarListSlots; ++slot) DrawSlot(screen, slot);
    DrawLogoTitle(0xFFFFFFFFu);
    return screen;
}

} // namespace

int CarListCar(int slot) {
    return slot >= 0 && slot < CarListSlots ? CarDisplayOrder[slot] - 1 : -1;
}

bool CarListAllowed(uint32_t allowedMask, int car) {
    return car >= 0 && car < CarCount && (allowedMask >> car & 1u) != 0;
}

Screen* CreateCarListScreen(Screen* parent) {
    if (carList.screen.alive) return nullptr;
    carList = CarListScreen{};
    InitScreen(&carList.screen, parent, CarListFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr,
               1);
    ShowScreen(&carList.screen);
    LogLine("car list");
    return &carList.screen;
}

void ForgetCarListPictures() {
    for (int i = 0; i < CarCount; ++i) carList.pictures[i] = carList.greyPictures[i] = nullptr;
    carList.picturesLoaded = 0;
}

// The list's next frames load them again.
void ReloadCarListPictures() {
    carList.picturesLoaded = 0;
}

int CarListPicturesLoaded() {
    return carList.picturesLoaded;
}

void ResetCarList() {
    carList = CarListScreen{};
}
