#pragma once
// Layout files: the race length to use with a layout, a scale flag and the
// layout's records (layout_objects.h). Layout names begin with the track code
// (site letters, configuration number, "R" when reversed) and "_"; that code
// and "_" alone name the track's unnamed layout.

#include "core/base/tagged_stream.h"

#include <cstddef>
#include <vector>

struct FileList;
struct TrackWorld;
struct LayoutObjectRecord;

constexpr const char* LayoutMagic = "TVNLYT";
constexpr int LayoutVersion = 251;
constexpr int OldestStreamedLayoutVersion = 246; ///< older files are not sent to a race

// Whether a file's records are rescaled for the site: flags bit 0 clear on a
// site whose scale changed since.
bool LayoutOldScale(const char* siteCode, int flags);
LayoutObjectRecord LayoutRescale(const LayoutObjectRecord& record);

// The body: count, race length, flags 1, then the layout objects and the
// circles. sorted (saving): library objects grouped by library entry in entry
// order, then the route objects, then the circles; else in array order.
void LayoutWrite(TaggedStream& s, const TrackWorld* world, int raceLength, bool sorted);
// The world's layout as records in array order, the circles after the
// objects (what LayoutWrite writes unsorted).
std::vector<LayoutObjectRecord> LayoutRecords(const TrackWorld* world);
// Reads a body (after the header). add: each record goes through
// LayoutAddObject and the route is rebuilt quietly at the end; refused records
// are dropped one by one. A short body ends the read. Returns the records
// added; raceLength (when given) takes the file's code.
int LayoutReadObjects(TaggedStream& s, TrackWorld* world, bool add, int* raceLength);

// The whole file written at once (an interrupted save leaves the old one).
bool LayoutSave(const TrackWorld* world, const char* path, int raceLength);
// Replaces the world's layout with a file's; false (nothing changed) when the
// file is missing, not a layout or of a later version.
bool LayoutLoad(TrackWorld* world, const char* path, int* raceLength);
// A training lesson's layout "data\training\<name>.lyt" in place of the
// world's (any version up to the current one); false when the name is no
// file name or the file cannot be read.
bool LoadLessonLayout(TrackWorld* world, const char* name, int* raceLength);

// "<site><config>[R]_" into out.
void LayoutTrackName(char* out, size_t size, const char* siteCode, int config, int reversed);
// "data\layout\<name>.lyt" into out.
void LayoutFilePath(char* out, size_t size, const char* name);
// The track's unnamed layout written empty (race length 1).
bool LayoutWriteDefault(const char* siteCode, int config, int reversed);

// The layout files of one track, newest first: the names that begin with its
// unnamed layout's name (LayoutTrackName, which is listed too), at most 31
// characters.
void LayoutListTrack(FileList& list, const char* trackName);
// The newest layout file of the world's configuration and direction (the one
// a race on it uses) into out; empty when there is none.
void LayoutNewestName(char* out, size_t size, const TrackWorld* world);
