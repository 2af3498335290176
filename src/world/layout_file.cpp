// Layout files "data\layout\<name>.lyt": magic "TVNLYT", version 251, then
// u16 record count, u8 race length code, u8 flags (bit 0: positions use the
// site's current scale; always written as 1), count x 8-byte layout records
// (layout_objects.h). Files are collected in memory and written whole.
#include "world/layout_file.h"

#include "core/base/file_helpers.h"
#include "core/base/file_list.h"
#include "core/base/text.h"
#include "world/layout_objects.h"
#include "world/track_object.h"
#include "world/track_world.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Sites measured before their present scale stored positions that large.
bool OldScaleSite(const char* siteCode) {
    // The tests stop at the first mismatch, so a null code is not read and the second letter of an
    // empty one is not looked at.
    return siteCode && std::toupper(uint8_t(siteCode[0])) == 'H' &&
           std::toupper(uint8_t(siteCode[1])) == 'Y';
}

int16_t Rescale16(int16_t v) {
    // Rounds to the nearest step: 1000 becomes 927. The factor is below 1, so the result always
    // fits 16 bits.
    return int16_t(std::lrint(float(v) * 0.92699993f));
}

void WriteRecord(TaggedStream& s, const LayoutObjectRecord& r) {
    uint8_t bytes[LayoutRecordSize];
    LayoutRecordToBytes(r, bytes);
    WriteBytes(s, bytes, sizeof bytes);
}

const PlacedObject* PlacedAt(const TrackWorld* w, int i) {
    // The type code is checked before the cast; an empty slot or another kind of object gives
    // null, which callers must handle.
    const TrackObject* o = w->objects[i];
    return o && o->TypeCode() == ObjectPlaced ? static_cast<const PlacedObject*>(o) : nullptr;
}

} // namespace

bool LayoutOldScale(const char* siteCode, int flags) {
    return (flags & 1) == 0 && OldScaleSite(siteCode);
}

LayoutObjectRecord LayoutRescale(const LayoutObjectRecord& r) {
    // Flags, index and heading are carried over unscaled, so the widths and circle radii packed in
    // the flags keep their whole metres.
    LayoutObjectRecord out = r;
    out.x = Rescale16(r.x);
    out.y = Rescale16(r.y);
    out.z = int8_t(std::lrint(float(r.z) * 0.92699993f));
    return out;
}

void LayoutWrite(TaggedStream& s, const TrackWorld* w, int raceLength, bool sorted) {
    // Layout objects are the last layoutObjectCount entries of the object array: with 500 objects
    // and 20 of them layout objects, the range is 480..499. A null world leaves the range empty
    // and only circles are written, but then sorted must be false, because the sorted pass reads
    // the world's duplicators.
    int first = w ? std::max(0, w->objectCount - w->layoutObjectCount) : 0;
    int last = w ? w->objectCount : 0;
    // The count goes out before the records, so each slot in the range must produce exactly one
    // record below.
    WriteShort(s, (last - first) + LayoutCircles.count);
    WriteByte(s, raceLength);
    WriteByte(s, 1);
    // Marks slots already written, so that the grouped pass and the final pass together write each
    // slot once.
    std::vector<bool> written(size_t(last - first), false);
    auto put = [&](int i) {
        const PlacedObject* p = PlacedAt(w, i);
        written[size_t(i - first)] = true;
        // A slot without a placed object still writes a blank record, which keeps the count true.
        WriteRecord(s, p ? LayoutObjectPack(*p) : LayoutObjectRecord{});
    };
    if (sorted)
        for (size_t d = 0; d < w->duplicators.size(); ++d) {
            // Library entries not meant for layouts are skipped here; objects that use one are
            // picked up by the final pass instead.
            if (!w->duplicators[d].layoutUse) continue;
            for (int i = first; i < last; ++i) {
                const PlacedObject* p = PlacedAt(w, i);
                if (!written[size_t(i - first)] && p &&
                    !(p->flagWord & (PlacedMarker | PlacedLayout)) && p->duplicator == int(d))
                    put(i);
            }
        }
    for (int i = first; i < last; ++i)
        if (!written[size_t(i - first)]) put(i);
    // Circles go out as their stored bytes, so the file keeps the record's own height and not the
    // ground height in z.
    for (int i = 0; i < LayoutCircles.count; ++i)
        WriteBytes(s, LayoutCircles.circles[i].record, LayoutRecordSize);
}

std::vector<LayoutObjectRecord> LayoutRecords(const TrackWorld* w) {
    std::vector<LayoutObjectRecord> out;
    if (!w) return out;
    // Slots that hold no placed object are left out, so the result can be shorter than the layout
    // object count plus the circles.
    for (int i = std::max(0, w->objectCount - w->layoutObjectCount); i < w->objectCount; ++i)
        if (const PlacedObject* p = PlacedAt(w, i)) out.push_back(LayoutObjectPack(*p));
    for (int i = 0; i < LayoutCircles.count; ++i)
        out.push_back(LayoutRecordFromBytes(LayoutCircles.circles[i].record));
    return out;
}

int LayoutReadObjects(TaggedStream& s, TrackWorld* w, bool add, int* raceLength) {
    int count = ReadShort(s) & 0xffff;
    int length = ReadByte(s);
    int flags = ReadByte(s);
    // A header cut short returns before raceLength is touched, so the caller's value survives.
    if (s.overrun) return 0;
    if (raceLength) *raceLength = length;
    bool rescale = LayoutOldScale(w ? w->siteCode : nullptr, flags);
    int added = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t bytes[LayoutRecordSize];
        ReadBytes(s, bytes, sizeof bytes);
        if (s.overrun) break;
        LayoutObjectRecord r = LayoutRecordFromBytes(bytes);
        // Rescaling comes before the add, so the bounds check and ground search see positions in
        // the site's present scale.
        if (rescale) r = LayoutRescale(r);
        // The route is not rebuilt for each object, since a half-read layout has no complete
        // route; one rebuild follows the loop.
        if (add && LayoutAddObject(w, r, false, false).added) ++added;
    }
    if (add) LayoutBuildRoute(w, false);
    return added;
}

bool LayoutSave(const TrackWorld* w, const char* path, int raceLength) {
    if (!w) return false;
    std::vector<uint8_t> image;
    TaggedStream s;
    CreateTaggedMemory(s, image, LayoutMagic, LayoutVersion);
    // Saving uses the sorted order, so loading the file again can give objects other array
    // positions than they had before.
    LayoutWrite(s, w, raceLength, true);
    return SaveTaggedMemory(s, path);
}

bool LayoutLoad(TrackWorld* w, const char* path, int* raceLength) {
    if (!w) return false;
    TaggedStream s;
    int version = 0;
    OpenTaggedFile(s, nullptr, path, LayoutMagic, version, LayoutVersion, false, 64 * 1024 * 9);
    if (!s.HasFile()) return false;
    // Clearing waits until the file is open, so a failed open leaves the present layout alone. A
    // body that ends early still counts as loaded, with the records read up to that point.
    LayoutClearAll(w);
    LayoutReadObjects(s, w, true, raceLength);
    CloseTagged(s);
    return true;
}

bool LoadLessonLayout(TrackWorld* w, const char* name, int* raceLength) {
    // The name is tested before it becomes part of a path.
    if (!NameFitsFileName(name)) return false;
    char path[64];
    std::snprintf(path, sizeof path, "data\\training\\%s.lyt", name);
    return LayoutLoad(w, path, raceLength);
}

bool LayoutWriteEmpty(const char* path) {
    std::vector<uint8_t> image;
    TaggedStream s;
    CreateTaggedMemory(s, image, LayoutMagic, LayoutVersion);
    // A count of 0 makes a complete body that loads as a layout without objects or circles.
    WriteShort(s, 0);
    WriteByte(s, 1);
    WriteByte(s, 1);
    return SaveTaggedMemory(s, path);
}

void LayoutTrackName(char* out, size_t size, const char* siteCode, int config, int reversed) {
    // Takes at most two letters of the site code: site "AB", configuration 1, reversed gives
    // "AB1R_". The closing "_" keeps a search for "AB1_" from also matching "AB1R_" or "AB10_".
    std::snprintf(out, size, "%.2s%d%s_", siteCode ? siteCode : "", config, reversed ? "R" : "");
}

void LayoutFilePath(char* out, size_t size, const char* name) {
    std::snprintf(out, size, "data\\layout\\%s.lyt", name);
}

bool LayoutWriteDefault(const char* siteCode, int config, int reversed) {
    char name[16], path[64];
    LayoutTrackName(name, sizeof name, siteCode, config, reversed);
    LayoutFilePath(path, sizeof path, name);
    return LayoutWriteEmpty(path);
}

void LayoutListTrack(FileList& list, const char* trackName) {
    char pattern[64];
    // trackName must already end in "_", as LayoutTrackName leaves it; the wildcard then matches
    // the unnamed layout and the named ones alike.
    std::snprintf(pattern, sizeof pattern, "data\\layout\\%s*.lyt", trackName);
    FileListScan(list, pattern, FileListByTime, 32, nullptr, false, nullptr, false);
}

void LayoutNewestName(char* out, size_t size, const TrackWorld* w) {
    // Emptied first, so that each way out without a match leaves an empty string; a size of 0
    // writes nothing at all.
    if (size) out[0] = 0;
    if (!w || !size) return;
    char track[16];
    LayoutTrackName(track, sizeof track, w->siteCode, w->config, w->reversed);
    FileList list;
    LayoutListTrack(list, track);
    // The name is copied out before the list is cleared.
    if (list.count > 0) BoundedCopy(out, list.entries[size_t(FileListNewest(list))].name, size);
    FileListClear(list);
}
