/*
 * Shares a fixed table of plate texts among cars by counting the users of each slot. A request
 * first looks for equal text and otherwise overwrites the first slot without users. Releasing only
 * lowers the count, so a text can still be found until its slot is taken over.
 */
#include "render/model/plate_slots.h"

#include "core/base/ui_hooks.h"

#include <cstring>

PlateSlot PlateSlots[kPlateSlots];
PlateSlotServices PlateSlotHooks;

namespace {

void CopyText(char* out, const char* text) {
    // Bytes after a short text must be zero, because FindPlateSlot compares all eight.
    std::memset(out, 0, kPlateTextBytes);
    if (text) std::memcpy(out, text, strnlen(text, kPlateTextBytes));
}

void Taken(int slot, bool newText) {
    if (PlateSlotHooks.taken) PlateSlotHooks.taken(slot, newText);
}

} // namespace

int FindPlateSlot(const char* text) {
    char key[kPlateTextBytes];
    CopyText(key, text);
    for (int s = 0; s < kPlateSlots; ++s)
        if (std::memcmp(PlateSlots[s].text, key, kPlateTextBytes) == 0) return s;
    return -1;
}

int GetNumberPlate(const char* text) {
    int s = FindPlateSlot(text);
    if (s >= 0) {
        Taken(s, false);
        ++PlateSlots[s].useCount;
        return s;
    }
    for (s = 0; s < kPlateSlots; ++s) {
        PlateSlot& slot = PlateSlots[s];
        if (slot.useCount) continue;
        CopyText(slot.text, text);
        Taken(s, true);
        ++slot.useCount;
        return s;
    }
    UiMessageError("Could not get number plate");
    Taken(0, false);
    // Slot 0 keeps its text but counts this user too, so a later release balances.
    ++PlateSlots[0].useCount;
    return 0;
}

void ReleasePlate(int slot) {
    if (slot < 0 || slot >= kPlateSlots) return;
    if (PlateSlots[slot].useCount > 0) --PlateSlots[slot].useCount;
}
