#pragma once
// The music radio: channels of tracks in the music folder, each track
// weighted per channel (0 not in it, 1..3 its relative chance). In the menus
// the radio plays the setup channel (0) while "Music Setup" is on; in a live
// game ("Music Game") or a replay ("Music Replay") the channel "Music
// Channel". The next track is drawn at random from the channel, avoiding the
// ones played most recently.
//
// The tables are kept in "<Music Dir>\radio.rad":
//   magic "KQRDIO", version 246 (versions up to 246 are read)
//   int32        channel count
//   32 bytes     per channel: its name, zero-padded
//   int32        track count
//   48 bytes     per track: the file name (without folder or ".ogg"), 40
//                bytes zero-padded (24 in files before version 232), then
//                8 weight bytes, one per channel
// Counts above 8 channels or 64 tracks keep the first ones; weights above 3
// read as 3; a negative count reads as none.

#include <cstddef>
#include <cstdint>
#include <vector>

struct Screen;

constexpr int RadioChannelLimit = 8;
constexpr int RadioTrackLimit = 64;
constexpr int RadioFileVersion = 246;

struct RadioChannel {
    char name[32] = {};
};

struct RadioTrack {
    char name[40] = {};
    uint8_t weights[RadioChannelLimit] = {};
};

struct RadioTables {
    int channelCount = 0;
    RadioChannel channels[RadioChannelLimit];
    int trackCount = 0;
    RadioTrack tracks[RadioTrackLimit];
};

// Program lifetime: loaded once by the intro, edited by the radio editor.
// ResetRadio clears the tables, the history and the flags.
extern RadioTables Radio;
// The radio track now playing; -1 for none or a track that is not the
// radio's. StopMusic sets it to -1.
extern int CurrentRadioTrack;
void ResetRadio();

// Reads a radio file's image into tables. Null on success, else the fault's
// text ("File failed header check :", "File was created by a later version :"
// or "File is corrupted :" for a file cut short), the tables untouched.
const char* ReadRadioImage(const uint8_t* data, size_t size, RadioTables& tables);
bool ParseRadioFile(const uint8_t* data, size_t size, RadioTables& tables);
// The radio file of the music folder. One that does not open or does not read
// whole leaves the radio unchanged and is reported with its path: in a message
// box over the screen when one is given, else as an error message line. True
// when it was read.
bool LoadRadioFile(Screen* screen = nullptr);
// Writes the radio file whole; a failure is shown on the screen. True when
// it was written.
bool SaveRadioFile(Screen* screen);
// The file's image of the tables.
std::vector<uint8_t> RadioFileImage(const RadioTables& tables);

// Once per frame from the intro (hold set: the radio plays nothing of its
// own), the entry, credits and first-start screens (hold clear). Stops the
// music buffer when the step closed the last track.
void UpdateRadio(bool hold);
// 1 when a game starts, 0 when it ends.
void SetRadioInGame(bool inGame);
// "Music Channel" (-1: none).
void SetRadioChannel(int channel);
// The tables were read or edited: a menu channel that had no track that
// would open is tried again.
void RadioTablesChanged();

// The tables' edits that must leave no stale index behind: removing a track
// moves the last one into its place (a playing track that moved is
// forgotten); removing a channel moves the last channel and its weights into
// its place. Both do nothing for an index out of range; channel 0 stays.
void RemoveRadioTrack(int track);
void RemoveRadioChannel(int channel);
