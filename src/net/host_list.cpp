/*
 * Keeps the list of game hosts that a player chooses from, together with its filters and sort
 * order. ReadListPage turns list pages into bare records, and TakeProbeReply fills each one in as
 * the host answers, first with its name and then with its ping details. HostList holds the records
 * twice: raw as they were added, and shown with the refused entries first and the filtered, sorted
 * hosts after them. RebuildShownHosts makes the second from the first and has to run again after a
 * change of filter or sort column. The car filters are two bit masks in Config, one for cars a
 * host must allow and one for cars it must not.
 */
#include "net/host_list.h"

#include "core/base/car_table.h"
#include "core/base/config.h"
#include "core/base/packet.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "world/world.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

HostListStore HostList;
// Read when a host is inserted, so a new value does not reorder entries that are already shown.
int HostSortColumn = 1;

namespace {

// Names compared without their colour codes and without regard to case.
int ComparePlain(const char* a, const char* b) {
    char pa[64], pb[64];
    CopyWithoutColours(pa, a, sizeof pa, -1);
    CopyWithoutColours(pb, b, sizeof pb, -1);
    return strcasecmp(pa, pb);
}

// Negative when a goes before b in the sort column's order.
int Order(const HostRecord& a, const HostRecord& b) {
    switch (HostSortColumn) {
    case 0:
        // Versions and connection counts go from high to low, the other columns upwards.
        return int(b.versionKey) - int(a.versionKey);
    case 1:
        return ComparePlain(a.name, b.name);
    case 2:
        return int(a.ping) - int(b.ping);
    case 3:
        return ComparePlain(a.track, b.track);
    case 4: {
        char la[12], lb[12];
        HostFlagLetters(la, a.flags);
        HostFlagLetters(lb, b.flags);
        return ComparePlain(la, lb);
    }
    default:
        return int(b.connections) - int(a.connections);
    }
}

// "HY2R": the site's two letters, the configuration, "R" when reversed.
bool TrackText(const char code[4], char* out, size_t size) {
    // Up to two digits are read: "HY12" gives 12. An "R" then has room only after a single digit.
    int config = 0, at = 2;
    while (at < 4 && code[at] >= '0' && code[at] <= '9') config = config * 10 + (code[at++] - '0');
    const bool reversed = at < 4 && code[at] == 'R';
    for (int site = 0; site < TrackSiteCount; ++site) {
        const char* letters = TrackSites[site].code;
        if (std::toupper(uint8_t(letters[0])) != code[0] ||
            std::toupper(uint8_t(letters[1])) != code[1])
            continue;
        // A known site with a configuration it lacks fails as an unknown site does, and
        // TakeProbeReply then shows the bare code.
        if (config < 1 || config > TrackSites[site].configCount) return false;
        // The reversed word is passed in both cases; the shorter format ignores the extra
        // argument.
        std::snprintf(out, size, reversed ? "%s %s %s" : "%s %s", TrackSites[site].longName,
                      SiteConfigName(site, config), UiTexts[TX_3a_reversed]);
        return true;
    }
    return false;
}

} // namespace

void AllocHostList(int n) {
    FreeHostList();
    // Copies of the filters as they stand now, against which HostFiltersRelaxed later compares the
    // current ones.
    HostList.carsN = Config.carsN;
    HostList.carsY = Config.carsY;
    HostList.filter = Config.mpFilter;
    HostList.raw.reserve(size_t(std::max(n, 0)));
    HostList.shown.reserve(size_t(std::max(n, 0)));
    HostList.allocated = true;
}

void FreeHostList() {
    HostList = HostListStore{};
}

void AppendRawHost(const HostRecord& r) {
    HostList.raw.push_back(r);
}

// The place is behind the refused entries and behind hosts that sort equal, so equals keep their
// order of arrival: a ping of 50 added to 20, 50, 70 goes to index 2. The index holds until the
// next insertion or rebuild.
int InsertShownHost(const HostRecord& r) {
    auto& shown = HostList.shown;
    size_t at = 0;
    while (at < shown.size() && (shown[at].state == ProbeNone || Order(shown[at], r) <= 0)) ++at;
    shown.insert(shown.begin() + long(at), r);
    HostList.joinable += 1;
    return int(at);
}

// Refused hosts with the same name share one entry, whose port field serves as their count. Three
// of them give one entry with port 3, while HostList.refused rises by 3.
void AddHostCounted(const HostRecord& r) {
    auto& shown = HostList.shown;
    HostList.refused += 1;
    for (HostRecord& e : shown) {
        if (e.state != ProbeNone) break; // the refused entries lead the list
        if (ComparePlain(e.name, r.name) == 0) {
            e.port += 1;
            return;
        }
    }
    HostRecord entry = r;
    entry.port = 1;
    entry.ping = 0;
    entry.state = ProbeNone;
    // Inserting at the front keeps these entries ahead of the joinable ones, which the loop above
    // and InsertShownHost both rely on.
    shown.insert(shown.begin(), entry);
}

// Each filter bit that is set hides one sort of host, so with no bits and no car masks every host
// passes.
bool HostPassesFilters(const HostRecord& r) {
    const int f = Config.mpFilter;
    const bool priv = r.listFlags & 1;
    if ((f & kFilterPrivate) && priv) return false;
    if ((f & kFilterPublic) && !priv) return false;
    if ((f & kFilterEmpty) && r.connections == 0) return false;
    if ((f & kFilterCanReset) && (r.flags & 0x80)) return false;
    if ((f & kFilterCruise) && (r.flags & 0x200)) return false;
    const uint32_t required = uint32_t(Config.carsY), excluded = uint32_t(Config.carsN);
    // With cars 0 and 1 required and car 2 excluded, a host allowing 0 and 1 passes, one allowing
    // just 0 fails, and so does one allowing 0, 1 and 2.
    return (r.cars & required) == required && (r.cars & excluded) == 0;
}

void RebuildShownHosts() {
    HostList.shown.clear();
    // Both counters restart at 0, because the two insert functions count upwards.
    HostList.joinable = 0;
    HostList.refused = 0;
    for (const HostRecord& r : HostList.raw) {
        if (r.state == ProbeNone)
            AddHostCounted(r);
        else if (HostPassesFilters(r))
            InsertShownHost(r);
    }
}

// Letters follow the table's order, not the alphabet: 0x85 gives "VQR". All eight letters and the
// terminator fit in 9 of the 12 bytes.
void HostFlagLetters(char out[12], uint16_t flags) {
    static const struct {
        uint16_t bit;
        char letter;
    } kLetters[] = {{0x1, 'V'},  {0x2, 'S'},  {0x4, 'Q'},   {0x20, 'M'},
                    {0x40, 'P'}, {0x80, 'R'}, {0x100, 'F'}, {0x200, 'C'}};
    int n = 0;
    for (const auto& l : kLetters)
        if (flags & l.bit) out[n++] = l.letter;
    out[n] = 0;
}

void LimitCarFilters() {
    constexpr uint32_t all = (1u << kCarTableSize) - 1;
    // Excluding every car would hide each host that allows at least one, so both masks are cleared
    // instead.
    if ((uint32_t(Config.carsN) & all) == all) {
        Config.carsN = 0;
        Config.carsY = 0;
    }
}

namespace {

constexpr uint32_t kAllCars = (1u << kCarTableSize) - 1;

// Group 0 and numbers out of range set no limits. Other groups require their own cars and exclude
// the rest, so a host has to allow exactly that set.
void PresetMasks(int group, uint32_t& required, uint32_t& excluded) {
    required = excluded = 0;
    if (group <= 0 || group >= kCarPresets) return;
    if (group < CarGroupCount) {
        required = CarGroups[group].mask & kAllCars;
    } else { // the motorbike on its own, which no car group holds alone
        const int bike = CarIndexFromShort("SDW");
        required = bike >= 0 ? 1u << bike : 0;
    }
    excluded = kAllCars & ~required;
}

} // namespace

void StepCarFilter(int row, bool backwards) {
    if (row < 0 || row >= kCarTableSize) return;
    const uint32_t bit = 1u << row;
    uint32_t yes = uint32_t(Config.carsY), no = uint32_t(Config.carsN);
    int state = (yes & bit) ? 1 : (no & bit) ? 2 : 0; // neither, required, excluded
    // Forwards a car goes from neither to required to excluded and back. Adding 2 modulo 3 is one
    // step backwards, so neither leads to excluded.
    state = (state + (backwards ? 2 : 1)) % 3;
    yes = state == 1 ? yes | bit : yes & ~bit;
    no = state == 2 ? no | bit : no & ~bit;
    Config.carsY = int(yes);
    Config.carsN = int(no);
    LimitCarFilters();
}

void ApplyCarPreset(int group) {
    uint32_t required, excluded;
    PresetMasks(group, required, excluded);
    Config.carsY = int(required);
    Config.carsN = int(excluded);
}

const char* CarPresetName(int group) {
    if (group >= 0 && group < CarGroupCount) return CarGroups[group].name;
    return group == CarGroupCount ? "BIKE" : "";
}

void AllowedCarsText(uint32_t mask, char out[32]) {
    mask &= kAllCars;
    out[0] = 0;
    for (int g = 0; g < kCarPresets; ++g) {
        uint32_t required, excluded;
        PresetMasks(g, required, excluded);
        // Group 0 has an empty required mask because it sets no limits, so here it is matched
        // against the full set instead.
        if (mask == (g == 0 ? kAllCars : required)) {
            BoundedCopy(out, CarPresetName(g), 32);
            return;
        }
    }
    // When no preset fits, the first two allowed cars in display order are named and the others
    // counted: five cars give two codes and "+3". The display order counts from 1, hence the - 1.
    int count = 0;
    for (int i = 0; i < CarCount; ++i) count += (mask >> (CarDisplayOrder[i] - 1)) & 1;
    int written = 0;
    size_t used = 0;
    for (int i = 0; i < CarCount && written < 2; ++i) {
        const int row = CarDisplayOrder[i] - 1;
        if (!((mask >> row) & 1)) continue;
        used += size_t(
            std::snprintf(out + used, 32 - used, written ? " %s" : "%s", CarNameTable[row].code));
        ++written;
    }
    if (count > written) std::snprintf(out + used, 32 - used, " +%d", count - written);
}

// Both masks must match exactly; after a car has been changed by hand the result is usually -1.
int CurrentCarPreset() {
    for (int g = 0; g < kCarPresets; ++g) {
        uint32_t required, excluded;
        PresetMasks(g, required, excluded);
        if (uint32_t(Config.carsY) == required && uint32_t(Config.carsN) == excluded) return g;
    }
    return -1;
}

bool HostFiltersRelaxed() {
    if (!HostList.allocated) return false;
    // True when a bit set in the copies has since been cleared. A copy of 0101 against 0001 now is
    // relaxed; against 0111 it is not, as filters were merely added.
    return (HostList.filter & ~Config.mpFilter) != 0 ||
           (uint32_t(HostList.carsY) & ~uint32_t(Config.carsY)) != 0 ||
           (uint32_t(HostList.carsN) & ~uint32_t(Config.carsN)) != 0;
}

// The argument filled is the number of records read so far, and the result is how many this page
// added, or -1 for a bad page. A total of 40 arrives as 16, 16 and 8. The first page sizes the
// vector, and later pages must state the same total.
int ReadListPage(const uint8_t* data, int length, std::vector<HostRecord>& hosts, int filled,
                 ListPage* page) {
    if (length != kListPageSize || filled < 0) return -1;
    PacketReader in(data, size_t(length));
    int total = in.U16();
    int users = in.U8();
    in.Skip(1);
    if (filled == 0) {
        hosts.assign(size_t(total), HostRecord{});
    } else if (size_t(total) != hosts.size()) {
        return -1;
    }
    page->total = total;
    page->roomUsers = users;
    int count = std::min(16, total - filled);
    // Negative when more records are said to be filled than the list holds; at exactly the total
    // the page adds 0.
    if (count < 0) return -1;
    uint8_t flags[16];
    uint32_t ips[16];
    uint16_t ports[16];
    // The page is laid out in columns, 16 flags, then 16 addresses, then 16 ports, so all three
    // are read in full even when the last page uses fewer.
    in.Bytes(flags, 16);
    for (uint32_t& ip : ips) ip = in.U32();
    for (uint16_t& port : ports) port = in.U16();
    if (in.Overflowed()) return -1;
    for (int i = 0; i < count; ++i) {
        HostRecord& r = hosts[size_t(filled + i)];
        r = HostRecord{};
        r.listFlags = flags[i];
        r.ip = ips[i];
        r.port = ports[i];
    }
    return count;
}

// The length of a reply tells its kind, and the record's state tells whether it was due: a name
// reply, then a ping reply. One out of turn sets ProbeNoReply. The result is a line to log or
// null, and error is set when the reply was not usable.
const char* TakeProbeReply(HostRecord& r, const uint8_t* data, int length, uint32_t now,
                           const char** error, char* line, size_t lineSize) {
    *error = nullptr;
    PacketReader in(data, size_t(std::max(length, 0)));
    switch (length) {
    case 36: {
        if (r.state != ProbeNameAsked) {
            *error = "Unexpected NameReply";
            r.state = ProbeNoReply;
            return nullptr;
        }
        int connections = in.U8(), most = in.U8();
        uint16_t flags = in.U16();
        // Byte 35 is the last of the name and must be 0, so that the name copied below is
        // terminated.
        if (data[35] != 0 || connections > 48 || most < 1 || most > 48) {
            *error = "Corrupted NameReply";
            r.state = ProbeNoReply;
            return nullptr;
        }
        in.Bytes(r.name, sizeof r.name);
        r.connections = uint8_t(connections);
        r.maxConnections = uint8_t(most);
        r.flags = flags;
        r.ping = uint16_t(std::min<uint32_t>(now - r.time, 0xFFFF));
        // Restarts the measurement, so the second ping runs from this reply. Asked at 1000 and
        // answered at 1080 and 1150, the pings are 80 and 70, and the lower one is kept.
        r.time = now;
        r.state = ProbeNamed;
        std::snprintf(line, lineSize, "Got first ping %d", int(r.ping));
        return line;
    }
    case 12: {
        if (r.state != ProbeNamed) {
            *error = "Unexpected PingReply";
            r.state = ProbeNoReply;
            return nullptr;
        }
        char code[4];
        in.Bytes(code, 4);
        int letter = in.U8(), number = in.U8(), admin = in.U8();
        in.Skip(1);
        r.cars = in.U32();
        uint16_t second = uint16_t(std::min<uint32_t>(now - r.time, 0xFFFF));
        std::snprintf(line, lineSize, "Got second ping %d", int(second));
        char letterChar = std::isprint(letter) ? char(letter) : '?';
        if (number == 0)
            std::snprintf(r.version, sizeof r.version, "%c", letterChar);
        else
            std::snprintf(r.version, sizeof r.version, "%c%d", letterChar,
                          std::clamp(number, 1, 99));
        // The key holds the number as sent, while the text limits it to 99. Letter 'B' with 12
        // gives "B12" and 0x420C, so Order ranks by letter first.
        r.versionKey = uint16_t(letter << 8 | number);
        r.freeAdminSlots = uint8_t(admin);
        char plain[5] = {};
        // An unprintable byte becomes 0 and ends the text there.
        for (int i = 0; i < 4; ++i) plain[i] = std::isprint(uint8_t(code[i])) ? code[i] : 0;
        if (!TrackText(plain, r.track, sizeof r.track)) BoundedCopy(r.track, plain, sizeof r.track);
        r.ping = std::min(r.ping, second);
        r.state = ProbeJoinable;
        return line;
    }
    case 32: {
        // A refusal is taken in whatever state the record is. Just the address, port and list
        // flags survive, and the refusal text takes the place of the name.
        char text[32];
        in.Text(text, sizeof text, 32);
        uint32_t ip = r.ip;
        uint16_t port = r.port;
        uint8_t listFlags = r.listFlags;
        r = HostRecord{};
        r.ip = ip;
        r.port = port;
        r.listFlags = listFlags;
        BoundedCopy(r.name, text, sizeof r.name);
        r.state = ProbeRefused;
        return nullptr;
    }
    default:
        *error = "Unexpected size packet";
        return nullptr;
    }
}
