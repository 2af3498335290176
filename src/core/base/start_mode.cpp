/*
 * Holds the start-up state as globals and sets the path templates and the current replay by
 * bounded copies into fixed-size fields.
 */
#include "core/base/start_mode.h"

#include "core/base/text.h"

StartModeState StartMode;
int HandOverKind = kHandOverNone;
char HandOverName[64];
ReplayPathTemplates PathTemplates;
CurrentReplayChoice CurrentReplay;

namespace {

// N comes from the array itself, so the limit cannot differ from the field's size.
template <size_t N> void Set(char (&field)[N], const char* text) {
    BoundedCopy(field, text, N);
}

} // namespace

void SetDefaultPathTemplates() {
    Set(PathTemplates.mprFile, "data\\mpr\\%s.mpr");
    Set(PathTemplates.mprPattern, "data\\mpr\\*.mpr");
    Set(PathTemplates.layoutFile, "data\\layout\\%s.lyt");
    Set(PathTemplates.layoutPattern, "data\\layout\\%s_*.lyt");
}

void SetCurrentReplay(int kind, const char* name) {
    CurrentReplay.kind = kind;
    // A null name is stored as empty text.
    BoundedCopy(CurrentReplay.name, name ? name : "", sizeof CurrentReplay.name);
}

void ResetCurrentReplay() {
    CurrentReplay = CurrentReplayChoice{};
}
