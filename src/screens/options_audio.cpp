// The Audio page of the options menu: the volumes, when music plays, the
// state of the sound output and the music radio (what plays, skip, a file of
// the user's choice, the in-game channel and the radio editor).
#include "screens/options_local.h"
#include "screens/screens.h"
#include "screens/sound_editors.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "core/base/ui_text.h"
#include "sound/radio.h"
#include "sound/sound.h"
#include "ui/colours.h"
#include "ui/dialogs.h"
#include "ui/rows.h"

#include <cstdio>

namespace {

// Runs the page as a screen whose state sits in one static record. Each frame begins the page and,
// when that succeeds, adds the rows and buttons again from the current Config, radio and sound
// values, so a change shows without any refresh step. Sliders and option rows are given pointers
// into Config, and the volume callbacks then pass the new values on to the sound code. The first
// frame that finds the screen closed saves the configuration and clears the record.
struct AudioPageRecord {
    Screen screen;
    char status[3][32] = {};
    char musicFiles[96] = {}; ///< "<Music Dir>\\%s.ogg" for the file list
};
AudioPageRecord audio; // alive from AudioOptionsScreen until its frame frees it

constexpr UiTextId kOffOn[] = {TX_3a_smlofbrk, TX_3a_smlonbrk};

// Shared by the car and the music slider, so both volumes are passed on again whichever of them
// moved.
void AudioVolumeChanged(Screen*, intptr_t, intptr_t) {
    SetMusicVolume(Config.musicVolume);
    SetCarSoundVolume(Config.carVolume);
}

void AudioInterfaceVolumeChanged(Screen*, intptr_t, intptr_t) {
    SetInterfaceVolume(Config.beepsVolume);
}

void AddStatusLines() {
    const UiTextId formats[3] = {TX_3g_status_a, TX_3g_status_m, TX_3g_status_c};
    // SoundState 2 turns on the first two lines, since it is also non-zero; 1 turns on only the
    // first. The third line depends on the mix buffer alone.
    const bool on[3] = {SoundState != 0, SoundState == 2, MixBufferRunning()};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(audio.status[i], sizeof audio.status[i], UiTexts[formats[i]],
                      UiTexts[on[i] ? TX_3a_on_buttn : TX_3a_off_butt]);
        // Rows 0 to 2 again, but in the right part of the page, beside the first three sliders.
        float y = OptionsRowY(float(i));
        ButtonAdd(nullptr, 0.2f, y, 0.95f, y + 0.05f, 0, audio.status[i], 0, 0, LabelLeft,
                  CurrentPanelStyle(), nullptr);
    }
}

// Button ids, which come back as the last argument of AudioMusicButton, so that one callback can
// serve three buttons.
enum AudioMusicId : intptr_t { MusicSkip = 1, MusicSelect = 2, MusicChannels = 3 };

// An empty or null name is ignored, and one that NameFitsFileNameOrSay refuses never reaches
// PlayMusicFile.
void MusicFileChosen(Screen*, const char* name, intptr_t) {
    if (name && name[0] && NameFitsFileNameOrSay(name)) PlayMusicFile(name);
}

void AudioMusicButton(Screen* screen, intptr_t, intptr_t id) {
    switch (id) {
    case MusicSkip:
        StopMusic(true);
        break;
    case MusicSelect:
        // The doubled percent sign leaves a literal %s in the result: a music directory "music"
        // gives "music\%s.ogg".
        std::snprintf(audio.musicFiles, sizeof audio.musicFiles, "%s\\%%s.ogg", Config.musicDir);
        OpenTextEntry(screen, MusicFileChosen, UiTexts[TX_3a_msc_sele], 40, 0, "", 0,
                      DialogLoadFile, audio.musicFiles);
        break;
    case MusicChannels:
        // An editor that is already open stays; a second click does not replace it.
        if (!screen->child) SetScreenChild(screen, CreateRadioEditorScreen(screen));
        break;
    default:
        break;
    }
}

void AudioChannelButton(Screen*, intptr_t, intptr_t channel) {
    // Clicking the channel already selected changes nothing.
    if (channel != Config.musicChannel) SetRadioChannel(int(channel));
}

// Row 12 names what plays, with "Skip" and "Select"; from row 14 one button
// per in-game channel (the setup channel 0 has none); "Channels" opens the
// radio editor.
void AddMusicRows(Screen* screen) {
    const RowLayout& l = CurrentRowLayout();
    const char* playing = UiTexts[TX_3a_noplybrk];
    // An open music file takes precedence over the radio. The track number is range-checked before
    // it is used as an index, and if neither case holds the "nothing playing" text stays.
    if (MusicFileFlag() && MusicFileOpen())
        playing = UiTexts[TX_3a_selecbrk];
    else if (CurrentRadioTrack >= 0 && CurrentRadioTrack < Radio.trackCount)
        playing = Radio.tracks[CurrentRadioTrack].name;
    float y = OptionsRowY(12);
    ButtonAdd(nullptr, l.labelLeft, y, l.labelRight, y + l.rowHeight, 0, playing, 0, 0, LabelLeft,
              &InterfaceColours.titleGrey, nullptr);
    ButtonAdd(screen, l.valueLeft, y, l.valueRight - 0.25f, y + l.rowHeight, MusicSkip,
              UiTexts[TX_3a_msc_skip], 0, 0, ButtonText, &InterfaceColours.bigText,
              AudioMusicButton);
    ButtonAdd(screen, l.valueRight - 0.25f, y, l.valueRight, y + l.rowHeight, MusicSelect,
              UiTexts[TX_3a_msc_sele], 0, 0, ButtonText, &InterfaceColours.bigText,
              AudioMusicButton);
    y = OptionsRowY(14);
    AddRowLabel(UiTexts[TX_3a_ingmmusc], y);
    // The channel number doubles as the button id. With a channelCount of 4 this adds ids 1 to 3;
    // with 0 or 1 it adds none.
    for (int c = 1; c < Radio.channelCount; ++c, y += l.rowHeight) {
        const UiColour* colour = c == Config.musicChannel ? &InterfaceColours.textSelected
                                                          : &InterfaceColours.textUnselected;
        ButtonAdd(screen, l.valueLeft, y, l.valueRight, y + l.rowHeight, c, Radio.channels[c].name,
                  0, 0, ButtonText, colour, AudioChannelButton);
    }
    ButtonAdd(screen, 0.6f, 0.85f, 0.95f, 0.95f, MusicChannels, UiTexts[TX_3a_channels], 0, 0,
              ButtonText, &InterfaceColours.bigText, AudioMusicButton);
}

void AddAudioRows(Screen* screen) {
    // The volumes run from 0 to 20 and need a callback to reach the sound code; the balances run
    // from 0 to 1 and are only written to Config here.
    AddSliderRow(screen, UiTexts[TX_3a_carsndvl], OptionsRowY(0), &Config.carVolume, 0, 20,
                 AudioVolumeChanged);
    AddSliderRow(screen, UiTexts[TX_3a_skidvboo], OptionsRowY(1), &Config.skidBalance, 0, 1,
                 nullptr);
    AddSliderRow(screen, UiTexts[TX_3g_windvboo], OptionsRowY(2), &Config.windBalance, 0, 1,
                 nullptr);
    AddSliderRow(screen, UiTexts[TX_3g_echovboo], OptionsRowY(3), &Config.echoBalance, 0, 1,
                 nullptr);
    AddSliderRow(screen, UiTexts[TX_3a_mscvolum], OptionsRowY(4), &Config.musicVolume, 0, 20,
                 AudioVolumeChanged);
    AddSliderRow(screen, UiTexts[TX_3g_msgvolum], OptionsRowY(5), &Config.beepsVolume, 0, 20,
                 AudioInterfaceVolumeChanged);
    AddOptionRow(screen, UiTexts[TX_3a_mscsetup], OptionsRowY(7), &Config.musicSetup, 2, kOffOn,
                 nullptr, nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_mscracin], OptionsRowY(8), &Config.musicGame, 2, kOffOn,
                 nullptr, nullptr);
    AddOptionRow(screen, UiTexts[TX_3a_mscrplay], OptionsRowY(9), &Config.musicReplay, 2, kOffOn,
                 nullptr, nullptr);
    AddStatusLines();
    AddMusicRows(screen);
}

Screen* AudioOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        SaveOptionsConfiguration();
        // The screen itself lies inside this record, so it must not be used after the reset; the
        // null return tells the caller it has ended.
        audio = AudioPageRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[TX_3a_tit_audi], 6)) AddAudioRows(screen);
    return screen;
}

} // namespace

Screen* AudioOptionsScreen(Screen* parent) {
    // The reset has to come before InitScreen, which fills in part of the same record. The pointer
    // returned refers to static storage and is not the caller's to free.
    audio = AudioPageRecord{};
    InitScreen(&audio.screen, parent, AudioOptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    ShowScreen(&audio.screen);
    return &audio.screen;
}
