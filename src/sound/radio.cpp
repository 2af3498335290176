// The radio's step: once per frame it decides by the situation (menus, live
// game, replay) whether music plays and from which channel, ends a track
// that does not belong, and draws the next track when none plays.
#include "sound/radio.h"
#include "sound/music_local.h"
#include "sound/sound.h"

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/game_state.h"
#include "core/base/input.h"
#include "core/base/message_colours.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"

#include <cstdio>

RadioTables Radio;
int CurrentRadioTrack = -1;

// Defined beside the music player: the window refill, due when the decoder
// has used most of it.
namespace {

constexpr int CandidateLimit = RadioTrackLimit * 3;

// Program lifetime, cleared by ResetRadio.
struct RadioRun {
    int history[RadioTrackLimit] = {}; ///< oldest first
    int historyCount = 0;
    bool stopRequested = false; ///< the current track ends at the next step
    bool inGame = false;
    // The menus' channel had no track that would open: it is not tried again
    // every frame, only once the tables are read or saved again or a game
    // starts or ends.
    bool setupSpent = false;
};
RadioRun Run;

bool InHistory(int track) {
    for (int i = 0; i < Run.historyCount; ++i)
        if (Run.history[i] == track) return true;
    return false;
}

void DropOldestHistory() {
    for (int i = 1; i < Run.historyCount; ++i) Run.history[i - 1] = Run.history[i];
    if (Run.historyCount > 0) --Run.historyCount;
}

void AddHistory(int track) {
    if (Run.historyCount == RadioTrackLimit) DropOldestHistory();
    Run.history[Run.historyCount++] = track;
}

bool TrackFileExists(const RadioTrack& track) {
    char path[160];
    std::snprintf(path, sizeof path, Config.musicFileTemplate, track.name);
    return platform::FileExists(path);
}

int Weight(int track, int channel) {
    if (channel < 0 || channel >= RadioChannelLimit) return 0;
    return Radio.tracks[track].weights[channel];
}

int BuildCandidates(int channel, int* list) {
    int n = 0;
    for (int t = 0; t < Radio.trackCount; ++t) {
        if (InHistory(t) || Weight(t, channel) == 0 || !TrackFileExists(Radio.tracks[t])) continue;
        for (int k = 0; k < Weight(t, channel) && n < CandidateLimit; ++k) list[n++] = t;
    }
    return n;
}

// The channel the situation asks for: true with channel set, or false when
// no music is to play (a stop may have been requested).
bool ChooseChannel(int& channel) {
    if (Run.inGame) {
        bool replay = RaceView.multiplayerReplayPlayback || GameMode == GameReplay;
        bool plays = (Config.musicReplay && replay) || (GameMode == GameLive && Config.musicGame);
        if (!plays) {
            if (MusicFileOpen()) Run.stopRequested = true;
            return false;
        }
        if (Config.musicChannel > Radio.channelCount - 1)
            Config.musicChannel = Radio.channelCount - 1;
        channel = Config.musicChannel;
        return true;
    }
    if (!Config.musicSetup) {
        if (CurrentRadioTrack != -1) Run.stopRequested = true;
        return false;
    }
    if (Run.setupSpent) return false;
    channel = 0;
    return Radio.channelCount > 0;
}

// No track of the channel opens: in a game the channel is given up; in the
// menus the setup channel rests until something changes.
void NoTrackPlays() {
    Config.musicChannel = -1;
    if (!Run.inGame) Run.setupSpent = true;
}

// Draws from the candidates until a track opens; a track that fails is
// struck from the list.
void DrawTrack(int* list, int n) {
    for (;;) {
        int left = 0;
        for (int i = 0; i < n; ++i) left += list[i] != -1;
        if (left == 0) {
            NoTrackPlays();
            return;
        }
        int track = -1;
        while (track == -1) {
            Timing.seed = NextSeed(Timing.seed);
            track = list[Timing.seed % n];
        }
        PlayMusicFile(Radio.tracks[track].name);
        ClearMusicFileFlag();
        if (!SoundState) return;
        if (MusicFileOpen()) {
            if (Run.inGame) {
                char text[96];
                std::snprintf(text, sizeof text, UiTexts[TX_3a_play_num], Radio.tracks[track].name);
                UiInfoLine(text, ColourInfo);
            }
            AddHistory(track);
            CurrentRadioTrack = track;
            return;
        }
        char text[96];
        std::snprintf(text, sizeof text, UiTexts[TX_3a_fail_num], Radio.tracks[track].name);
        UiInfoLine(text, ColourError);
        for (int i = 0; i < n; ++i)
            if (list[i] == track) list[i] = -1;
    }
}

void PlayRadio(bool hold) {
    if (!SoundState || Input.exitState != ExitRunning) return;
    if (MusicFileOpen()) {
        if (MusicStreamOk())
            RefillMusicWindow();
        else
            StopMusic(false);
    }
    if (hold || MusicFileFlag()) {
        Run.stopRequested = false;
        return;
    }
    if (Run.stopRequested) {
        StopMusic(false);
        Run.stopRequested = false;
    }
    int channel = -1;
    if (!ChooseChannel(channel)) return;
    if (MusicFileOpen()) {
        if (CurrentRadioTrack == -1) {
            if (Run.inGame) Run.stopRequested = true;
        } else if (Weight(CurrentRadioTrack, channel) == 0) {
            Run.stopRequested = true;
        }
        return;
    }
    if (channel < 0) return;
    int list[CandidateLimit];
    int n = BuildCandidates(channel, list);
    while (n == 0 && Run.historyCount > 0) {
        DropOldestHistory();
        n = BuildCandidates(channel, list);
    }
    if (n == 0) {
        NoTrackPlays();
        return;
    }
    DrawTrack(list, n);
}

} // namespace

void ResetRadio() {
    Radio = RadioTables{};
    CurrentRadioTrack = -1;
    Run = RadioRun{};
}

void UpdateRadio(bool hold) {
    bool wasOpen = MusicFileOpen();
    PlayRadio(hold);
    if (wasOpen && !MusicFileOpen()) StopMusic(true);
}

void SetRadioInGame(bool inGame) {
    Run.inGame = inGame;
    Run.setupSpent = false;
}

void RadioTablesChanged() {
    Run.setupSpent = false;
}

void SetRadioChannel(int channel) {
    Config.musicChannel = channel;
    if (channel != -1) return;
    if (MusicFileOpen() && CurrentRadioTrack == -1) StopMusic(true);
    Run.stopRequested = true;
}

void RemoveRadioTrack(int track) {
    if (track < 0 || track >= Radio.trackCount) return;
    int last = --Radio.trackCount;
    Radio.tracks[track] = Radio.tracks[last];
    Radio.tracks[last] = RadioTrack{};
    if (CurrentRadioTrack == track || CurrentRadioTrack == last) CurrentRadioTrack = -1;
    int kept = 0;
    for (int i = 0; i < Run.historyCount; ++i) {
        int h = Run.history[i];
        if (h == track) continue;
        Run.history[kept++] = h == last ? track : h;
    }
    Run.historyCount = kept;
}

void RemoveRadioChannel(int channel) {
    if (channel <= 0 || channel >= Radio.channelCount) return;
    int last = --Radio.channelCount;
    Radio.channels[channel] = Radio.channels[last];
    Radio.channels[last] = RadioChannel{};
    for (int t = 0; t < RadioTrackLimit; ++t) {
        Radio.tracks[t].weights[channel] = Radio.tracks[t].weights[last];
        Radio.tracks[t].weights[last] = 0;
    }
}
