// The replay list's files: scanning the two replay folders, the summary of a
// replay read from its head, renaming and deleting.
#include "screens/replay_list.h"

#include "core/base/file_helpers.h"
#include "core/base/start_mode.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "net/mpr_replay.h"
#include "net/net.h"
#include "platform/files.h"
#include "race/spr_replay.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Turns the two replay folders into list rows and a selected row into a summary page.
// RescanReplays fills the list and calls SelectReplay for the entry that matches CurrentReplay;
// SelectReplay in turn updates CurrentReplay and reads the replay's head. Both head readers share
// the same line helpers, so the two kinds get the same layout. Renaming and deleting work on files
// only and leave the list as it was, so the caller has to rescan afterwards.
constexpr const char* SprPattern = "data\\spr\\*.spr";

// Does not check n. The highest line written is c + 5 with c = 5, so a page needs at least 11
// lines.
char* Line(TextPage& page, int n) {
    return page.lines[n];
}

// The track lines from line 2 on; returns the first line after them (5 for
// a known site, else 3).
// What both kinds of head say of the track.
struct TrackOfReplay {
    const char* name;
    // Both summaries fill this struct by position, and swapped integers would still compile, so
    // the order matters.
    int configuration, reversed, lightScheme;
};

// For a track that is not in the site table only the name from the head is shown, and the next
// free line is 3.
int TrackLines(TextPage& page, const TrackOfReplay& h) {
    BoundedCopy(Line(page, 2), h.name, TextPage::LineSize);
    const int site = FindTrackSite(h.name);
    if (site < 0) return 3;
    const TrackSiteRow& row = TrackSites[site];
    // Configurations count from 1, so a 0 in the head shows the first one.
    const int config = std::clamp(h.configuration, 1, int(row.configCount));
    if (h.reversed)
        std::snprintf(Line(page, 3), TextPage::LineSize, "%s REV", SiteConfigName(site, config));
    else
        BoundedCopy(Line(page, 3), SiteConfigName(site, config), TextPage::LineSize);
    // Schemes count from 0. The inner max keeps the upper bound from falling to -1 for a site
    // without schemes, since clamp needs its bounds in order.
    const int scheme = std::clamp(h.lightScheme, 0, std::max(int(row.schemeCount) - 1, 0));
    const char* sky = SkyWord(row.sky[scheme]);
    const char* time = TimeOfDayWord(row.timeOfDay[scheme]);
    // The language's text table decides the word order: "na" puts the time of day before the sky.
    const bool nounFirst = std::strcmp(UiTexts[TX_tx_noun_adj], "na") == 0;
    std::snprintf(Line(page, 4), TextPage::LineSize, "%s %s", nounFirst ? time : sky,
                  nounFirst ? sky : time);
    return 5;
}

// length: 10 ms steps (single player) or net frames, both hundredths.
void LengthLine(char* out, const char* versionText, uint32_t length) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "TVN %s -", versionText);
    // The cap keeps the unsigned length within int: 3000000000 would turn negative, but is passed
    // on as 1073741824.
    FormatLapTime(out, TextPage::LineSize, prefix, true, int(std::min<uint32_t>(length, 1u << 30)),
                  0);
}

// False with the error on line 0 when the head could not be read.
bool HeadRead(TextPage& page, const FileListEntry& e, int code, const char* error) {
    if (code == 0) {
        std::snprintf(Line(page, 0), TextPage::LineSize, "^7%s", e.name);
        return true;
    }
    const size_t n = std::strlen(error);
    if (n && error[n - 1] == ':')
        std::snprintf(Line(page, 0), TextPage::LineSize, "%s %s", error, e.name);
    else
        BoundedCopy(Line(page, 0), error, TextPage::LineSize);
    return false;
}

// Lines c + 1 to c + 5 of a race's replay: the kind with the players, the
// wind, the race length and the length line.
void RaceLines(TextPage& page, int c, const char* kind, int players, int wind, int lengthCode) {
    if (players == 1)
        BoundedCopy(Line(page, c + 1), kind, TextPage::LineSize);
    else
        std::snprintf(Line(page, c + 1), TextPage::LineSize, "%s (%d)", kind, players);
    FormatWind(Line(page, c + 2), TextPage::LineSize, wind);
    FormatRaceLength(Line(page, c + 3), TextPage::LineSize, lengthCode);
}

void SprSummary(TextPage& page, const FileListEntry& e) {
    SprHead h;
    const char* error = nullptr;
    const int code = ReadSprInfo(e.name, h, &error);
    if (!HeadRead(page, e, code, error)) return;
    const int c = TrackLines(page, {h.trackName, h.configuration, h.reversed, h.lightScheme});
    // A hot lap has no players, wind or race length to show, so its length moves up to c + 3.
    if (h.hotLap()) {
        BoundedCopy(Line(page, c + 1), UiTexts[TX_3a_hlselect], TextPage::LineSize);
        LengthLine(Line(page, c + 3), h.versionText, h.length);
        return;
    }
    RaceLines(page, c, UiTexts[TX_3a_spselect], h.playerCount, h.settings[4], h.settings[3]);
    LengthLine(Line(page, c + 5), h.versionText, h.length);
}

void MprSummary(TextPage& page, const FileListEntry& e) {
    MprHead h;
    const char* error = nullptr;
    const int code = ReadMprInfo(e.name, h, &error);
    if (!HeadRead(page, e, code, error)) return;
    const int c = TrackLines(page, {h.trackName, h.configuration, h.reversed, h.lightScheme});
    RaceLines(page, c, UiTexts[TX_3a_mpselect], h.playerCount, h.setting2, h.lengthCode);
    LengthLine(Line(page, c + 5), h.versionText, h.length);
}

// Uses the numbering of CurrentReplay.kind, 0 single player and 1 multiplayer. The kind given to
// RescanReplays is a different scale: 0 all, 1 single player, 2 multiplayer.
int EntryKind(const FileListEntry& e) {
    return e.secondFolder ? 1 : 0;
}

} // namespace

// Row 34 still fits the first page and gives 0; row 40 gives 40 - 34 = 6, so rows 6 to 40 show.
int ReplayListFirstRow(int index) {
    return index >= ReplayListRows ? index - (ReplayListRows - 1) : 0;
}

void RescanReplays(ReplayListState& list, int kind, bool byDate) {
    const int sort = byDate ? FileListByTime : FileListByName;
    if (kind == 1) {
        FileListScan(list.files, SprPattern, sort, ReplayNameLimit, nullptr, false, nullptr, false);
    } else if (kind == 2) {
        FileListScan(list.files, PathTemplates.mprPattern, sort, ReplayNameLimit, nullptr, false,
                     nullptr, false);
        // Here the multiplayer folder is scanned as the first folder, so the flag has to be set by
        // hand; without it the entries would be read and renamed as single-player files.
        FileListMarkAll(list.files);
    } else {
        FileListScan(list.files, SprPattern, sort, ReplayNameLimit, nullptr, false,
                     PathTemplates.mprPattern, false);
    }
    // The old row numbers mean nothing in the new list, so the selection is dropped before the
    // search.
    list.firstRow = 0;
    list.selected = -1;
    TextPageInit(list.summary, 0);
    for (int i = 0; i < list.files.count; ++i) {
        const FileListEntry& e = list.files.entries[size_t(i)];
        // Both kind and name must match, as the two folders can hold the same name. Case is
        // ignored.
        if (EntryKind(e) != CurrentReplay.kind || strcasecmp(e.name, CurrentReplay.name) != 0)
            continue;
        SelectReplay(list, i);
        list.firstRow = ReplayListFirstRow(i);
        break;
    }
}

void SelectReplay(ReplayListState& list, int row) {
    TextPageInit(list.summary, 0);
    // A row outside the list empties the summary and the selection but leaves CurrentReplay alone.
    if (row < 0 || row >= list.files.count) {
        list.selected = -1;
        return;
    }
    list.selected = row;
    const FileListEntry& e = list.files.entries[size_t(row)];
    SetCurrentReplay(EntryKind(e), e.name);
    if (e.secondFolder)
        MprSummary(list.summary, e);
    else
        SprSummary(list.summary, e);
}

void ReplayFilePath(const FileListEntry& e, char* out, int size) {
    if (e.secondFolder) {
        // The template holds one "%s" (set by the start-up options).
        std::snprintf(out, size_t(size), "%s", PathTemplates.mprFile);
        const char* mark = std::strstr(PathTemplates.mprFile, "%s");
        // The name is put in by hand, not by using the template as a format: the parts before and
        // after the first "%s" are copied as they are, and mark + 2 skips the mark itself. Without
        // a mark the template stands as the whole path.
        if (mark)
            std::snprintf(out, size_t(size), "%.*s%s%s", int(mark - PathTemplates.mprFile),
                          PathTemplates.mprFile, e.name, mark + 2);
    } else {
        std::snprintf(out, size_t(size), "data\\spr\\%s.spr", e.name);
    }
}

const char* RenameReplay(const ReplayListState& list, const char* newName) {
    if (list.selected < 0 || list.selected >= list.files.count) return UiTexts[TX_3a_notfound];
    if (!newName[0]) return UiTexts[TX_3g_repnonam];
    if (std::strlen(newName) >= size_t(ReplayNameLimit)) return UiTexts[TX_3a_namelong];
    if (!NameFitsFileName(newName)) return UiTexts[TX_3a_invalchr];
    const FileListEntry& e = list.files.entries[size_t(list.selected)];
    // Copying the entry keeps its folder flag, so both paths lie in the same folder.
    FileListEntry renamed = e;
    BoundedCopy(renamed.name, newName, sizeof renamed.name);
    char from[160], to[160];
    ReplayFilePath(e, from, sizeof from);
    ReplayFilePath(renamed, to, sizeof to);
    // Checked before the rename so that an existing replay is refused, not replaced.
    if (platform::FileExists(to)) return UiText(34); // "Name is already used"
    if (!platform::RenameFile(from, to)) return UiTexts[TX_3a_unknowne];
    SetCurrentReplay(EntryKind(e), newName);
    return nullptr;
}

bool DeleteReplay(const ReplayListState& list) {
    if (list.selected < 0 || list.selected >= list.files.count) return false;
    char path[160];
    ReplayFilePath(list.files.entries[size_t(list.selected)], path, sizeof path);
    return platform::RemoveFile(path);
}
