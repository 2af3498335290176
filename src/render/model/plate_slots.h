#pragma once
// Number plate slots: up to 32 plate texts that cars hold while they exist.
// A car takes a slot when its definition is read with graphics and gives it
// back when it is destroyed; cars with the same text share a slot. The
// drawing keeps one plate texture for each group of four slots
// (render/number_plates.h).

#include <cstdint>

constexpr int kPlateSlots = 32, kPlateTextBytes = 8;

struct PlateSlot {
    uint32_t useCount = 0;
    char text[kPlateTextBytes] = {}; ///< not terminated
};
// Program lifetime: slots follow the cars.
extern PlateSlot PlateSlots[kPlateSlots];

// The first slot whose 8 bytes equal the text's first 8, else -1.
int FindPlateSlot(const char* text);
// A slot holding the text (shared when it already exists); with every slot in
// use the message line "Could not get number plate" and slot 0.
int GetNumberPlate(const char* text);
void ReleasePlate(int slot);

// What the plate drawing does when a slot is taken (newText: the slot was
// free and now holds the text). Program lifetime: filled at start-up
// (core/program/services.cpp); null: nothing is drawn.
struct PlateSlotServices {
    void (*taken)(int slot, bool newText) = nullptr;
};
extern PlateSlotServices PlateSlotHooks;
