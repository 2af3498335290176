#pragma once
// Changing the race's track online. A peer asks the host with an immediate
// track change packet; the host checks it against the track table and its
// tracks file and sends it back as a frame packet, which every peer applies
// in the same net frame: the track loads everywhere, each guest tells the
// host when it has it (immediate track ready packet), and once all have it
// the host's layout (or the frame track ready packet alone) ends the change
// on every peer.
//
// Track change packet (immediate type 10 to the host, and frame type 10
//   from the host; 36 bytes): u8 10, u8 configuration, u8 reversed, u8
//   light scheme (0..3), char[32] site name ending within the packet.
// Track ready packet (immediate type 23 to the host, 4 bytes): u8 23,
//   3 x u8 0: the sender has the new track loaded.
//
// Tracks file: text lines of up to 7 characters, each a short track code
// (two capital site letters, the configuration number, "R" when reversed).
// With one set, the host takes a listed code; for another site than the
// current one the first line of that site instead; anything else is "%s is
// not enabled on this host".

#include <cstdint>

constexpr int TrackChangePacketSize = 36;

// The track change the host would send for a request, or the refusal text.
// name: the request's site; currentSite: the site of the selected track.
// lines: the tracks file's lines (null with no file).
struct TrackChangeCheck {
    bool accepted;
    int configuration;
    bool reversed;
    char error[96];
};
TrackChangeCheck CheckTrackRequest(const char* name, int configuration, bool reversed,
                                   const char* currentSite, const char* const* lines,
                                   int lineCount);

// Asks the host for a track (online) in light scheme lighting (0..3). False
// when nothing was sent.
bool RequestTrackChange(const char* site, int configuration, bool reversed, int lighting);
// The same for a command of connection: on the host a guest's request is
// checked here and a refusal goes back to that guest, not to the host's lines.
bool RequestTrackChangeFor(int connection, const char* site, int configuration, bool reversed,
                           int lighting);

// A change is under way on this peer: the host distributes one, or a new
// track loads.
bool TrackChangeInProgress();
// Every peer, from the change to its end in the same net frames.
bool TrackLoadingForChange();
// The host may end a change: none is pending, or its own track has loaded
// and every guest has said it has the track.
bool TrackChangeMayFinish();

// Once per online game frame: a guest whose new track has loaded tells the
// host, once per change.
void TrackChangeFrame();

// Session lifetime: the change flags and the connections' track ready marks
// are cleared (NetSessionReset).
void ResetTrackChange();

// Program lifetime: what the front end does to load the selected track (set
// at start-up; null: nothing loads).
extern void (*NetApplyTrackChoice)();

void InstallTrackChangeHandlers();
