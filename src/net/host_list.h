#pragma once
// The store behind the List of Hosts screen: the hosts the master server
// listed, each probed directly (connect, name request, ping request), kept in
// a raw list in probe order and a shown list built from it through the
// user's filters and sort column. Refused hosts are grouped by their reason
// text at the top of the shown list.
//
// The readers of the master's list pages and of the probed hosts' replies are
// here too; each checks its length and fields before it takes anything.

#include <cstddef>
#include <cstdint>
#include <vector>

struct HostRecord {
    char name[32];   ///< from the name reply; a refusal's text
    char version[4]; ///< letter and number ("Z19")
    char track[48];  ///< site and configuration, or the raw track code
    uint32_t cars;   ///< allowed cars mask
    uint32_t ip;     ///< from the master's list
    uint32_t time;   ///< ms of the last probe step
    uint8_t state;   ///< 0 none or refused, 1 connecting, 2 name asked, 3 named, 4 pinged, 5 no
                     ///< reply, 6 refused
    uint8_t previousState;
    uint16_t ping;       ///< ms; 0 for refused entries
    uint16_t port;       ///< a refused shown entry: how many hosts gave its text
    uint16_t flags;      ///< host flags of the name reply
    uint16_t versionKey; ///< letter x 256 + number
    uint8_t listFlags;   ///< bit 0 private, bit 2 modified
    uint8_t connections;
    uint8_t maxConnections;
    uint8_t freeAdminSlots;
};

enum HostProbeState : uint8_t {
    ProbeNone = 0,
    ProbeConnecting = 1,
    ProbeNameAsked = 2,
    ProbeNamed = 3,
    ProbeJoinable = 4,
    ProbeNoReply = 5,
    ProbeRefused = 6,
};

// Filter bits of "MP Filter": 0x04 private, 0x08 public, 0x10 empty hosts,
// 0x40 hosts that allow car resets, 0x80 cruise hosts are hidden.
constexpr int kFilterPrivate = 0x04, kFilterPublic = 0x08, kFilterEmpty = 0x10,
              kFilterCanReset = 0x40, kFilterCruise = 0x80;
constexpr int kCarTableSize = 20;

struct HostListStore {
    std::vector<HostRecord> raw, shown;
    int joinable = 0, refused = 0, noReply = 0;
    // The filters when the store was made: a relaxed filter needs a new list.
    int carsN = 0, carsY = 0, filter = 0;
    bool allocated = false;
};
// Program lifetime: AllocHostList and FreeHostList make and clear it.
extern HostListStore HostList;
// Sort column: 0 version, 1 name, 2 ping, 3 track, 4 flags, 5 connections.
// Program lifetime, kept with the interface settings.
extern int HostSortColumn;

void AllocHostList(int n);
void FreeHostList();
void AppendRawHost(const HostRecord& r);
// Inserted at its sorted place after its equals; gives the index.
int InsertShownHost(const HostRecord& r);
// A refused entry, merged with one of the same text.
void AddHostCounted(const HostRecord& r);
void RebuildShownHosts();
// "VSQMPRFC" letters of the host flags.
void HostFlagLetters(char out[12], uint16_t flags);
// Excluding every car clears both car filters.
void LimitCarFilters();
// A car's filter ("Cars Y" required, "Cars N" excluded): a click steps the
// car of table row `row` from neither to required to excluded and round, a
// right click the other way.
void StepCarFilter(int row, bool backwards);
// The car presets: the car table's groups, then the motorbike alone. The
// first (all cars) clears both filters; another asks for hosts that allow
// exactly its cars.
constexpr int kCarPresets = 7;
void ApplyCarPreset(int group);
const char* CarPresetName(int group);
// A host's allowed cars for its row: the preset name its mask equals, else
// the first two codes in the car lists' order and "+n" for the rest.
void AllowedCarsText(uint32_t mask, char out[32]);
// The preset whose masks the filters equal, -1 none.
int CurrentCarPreset();
// A filter or car filter was relaxed since the store was made: the master,
// which filters what it sends, must be asked again.
bool HostFiltersRelaxed();
// Whether a host passes the filters and the car filters.
bool HostPassesFilters(const HostRecord& r);

// One page of the master's list (116 bytes): the total, the room's users and
// up to 16 hosts. Fills hosts from index `filled` on; gives the hosts taken,
// or -1 for a page that does not fit (wrong length, a total that changed).
constexpr int kListPageSize = 116;
struct ListPage {
    int total;
    int roomUsers;
};
int ReadListPage(const uint8_t* data, int length, std::vector<HostRecord>& hosts, int filled,
                 ListPage* page);

// The probed host's replies (36 name reply, 12 ping reply, 32 refusal);
// now is the probe clock. Returns the line to show ("Got first ping %d"),
// or null, and sets the record's state; a malformed reply gives state 5 and
// its reason in *error.
const char* TakeProbeReply(HostRecord& r, const uint8_t* data, int length, uint32_t now,
                           const char** error, char* line, size_t lineSize);
