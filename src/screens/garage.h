#pragma once
// The garage: the screen on which the player chooses and edits what he
// drives (the car, its setup, its colours and the pit strategy), with the
// car turning in a preview. Only one garage is open at a time; the hooks
// below do nothing while it is closed.

#include <cstdint>

struct CarInfo;
struct Screen;

// Opens the garage as a child of parent (the caller attaches it); firstStart
// is the first-start walk's garage (no car button, pages, file buttons or
// keys, and the configuration is not saved when it closes). Null when a
// garage is already open.
Screen* CreateGarageScreen(Screen* parent, int firstStart);
// The open garage, else null.
Screen* GarageScreen();
// The car list picked another car: pending changes are saved and the next
// frame loads the car by its full name.
void GarageCarChosen(const char* name);
// The colours command: 0 while the garage is closed; else the personal
// colours of that name are chosen and loaded, 1.
int GarageSelectColours(const char* name);

// The player's chosen car with the setup and colours chosen for it (the
// open garage's edited ones for its car); false when the car cannot be had.
bool ChosenCarInfo(CarInfo& out);

// The car list over the garage (its parent): the 20 cars in their grid, the
// ones the host does not allow in grey. Picking another car than the chosen
// one calls GarageCarChosen; the list closes on a pick and on its back
// button. Its pictures load over its frames (CarListPicturesLoaded counts
// the cars done, in slot order, up to CarListSlots).
Screen* CreateCarListScreen(Screen* parent);
int CarListPicturesLoaded();
// The device freed its textures: the car list drops its pictures' pointers,
// and loads them again once the device is back.
void ForgetCarListPictures();
void ReloadCarListPictures();

// The rules of the garage's values, apart from the screen.
// The largest voluntary added mass (kg) for a car of that mass: ten times
// the rounded fiftieth of the mass, 200 above 198 and at most 200.
int VoluntaryMassLimit(float carMass);
// The text of a byte row: the format filled with the stored value mapped
// from lo..hi onto shownLo..shownHi.
void FormatByteRowLabel(char* out, int size, const char* format, int stored, int lo, int hi,
                        float shownLo, float shownHi);
// The tyre change row: "Tyre change : always" for 0, else the wear limit.
void FormatTyreChangeLabel(char* out, int size, int limit);
// Why a typed setup or colours name is refused (null: usable): empty
// names, and names that are no plain file name or longer than 15 characters.
const char* TypedNameProblem(const char* name, bool setup);
// The name a list entry shows and stores: the part after the car code and
// its underscore.
const char* PersonalName(const char* fileName);
