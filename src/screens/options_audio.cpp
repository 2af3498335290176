// The Audio page of the options menu: the volumes, when music plays, and the
// state of the sound output.
#include "screens/options_local.h"
#include "screens/screens.h"

#include "core/base/config.h"
#include "core/base/ui_text.h"
#include "sound/sound.h"

#include <cstdio>

namespace {

struct AudioPageRecord {
    Screen screen;
    char status[3][32] = {};
};
AudioPageRecord audio; // alive from AudioOptionsScreen until its frame frees it

constexpr UiTextId kOffOn[] = {TX_3a_smlofbrk, TX_3a_smlonbrk};

void AudioVolumeChanged(Screen*, intptr_t, intptr_t) {
    SetMusicVolume(Config.musicVolume);
    SetCarSoundVolume(Config.carVolume);
}

void AudioInterfaceVolumeChanged(Screen*, intptr_t, intptr_t) {
    SetInterfaceVolume(Config.beepsVolume);
}

void AddStatusLines() {
    const UiTextId formats[3] = {TX_3g_status_a, TX_3g_status_m, TX_3g_status_c};
    const bool on[3] = {SoundState != 0, SoundState == 2, MixBufferRunning()};
    for (int i = 0; i < 3; ++i) {
        std::snprintf(audio.status[i], sizeof audio.status[i], UiTexts[formats[i]],
                      UiTexts[on[i] ? TX_3a_on_buttn : TX_3a_off_butt]);
        float y = OptionsRowY(float(i));
        ButtonAdd(nullptr, 0.2f, y, 0.95f, y + 0.05f, 0, audio.status[i], 0, 0, LabelLeft,
                  CurrentPanelStyle(), nullptr);
    }
}

void AddAudioRows(Screen* screen) {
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
}

Screen* AudioOptionsFrame(Screen* screen) {
    if (!screen->alive) {
        SaveOptionsConfiguration();
        audio = AudioPageRecord{};
        return nullptr;
    }
    if (OptionsPageBegin(screen, UiTexts[TX_3a_tit_audi], 6)) AddAudioRows(screen);
    return screen;
}

} // namespace

Screen* AudioOptionsScreen(Screen* parent) {
    audio = AudioPageRecord{};
    InitScreen(&audio.screen, parent, AudioOptionsFrame, ScreenDefaultKey, ScreenDefaultMouse,
               nullptr, 1);
    ShowScreen(&audio.screen);
    return &audio.screen;
}
