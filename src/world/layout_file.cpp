// Layout files "data\layout\<name>.lyt": magic "TVNLYT", version 251, then
// u16 record count, u8 race length code, u8 flags (bit 0: positions use the
// site's current scale; always written as 1), count x 8-byte layout records.
#include "world/track_world.h"

bool LayoutWriteEmpty(const char* path) {
    TaggedStream s;
    CreateTaggedFile(s, nullptr, path, "TVNLYT", 251);
    if (!s.file) return false;
    WriteShort(s, 0);
    WriteByte(s, 1);
    WriteByte(s, 1);
    return CloseTagged(s);
}
