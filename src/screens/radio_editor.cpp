// The radio editor: a modal screen over the radio's channel and track
// tables (sound/radio.h). It edits the tables in place, so the radio plays by
// the edits at once, saved or not; "load" reads radio.rad back, "save"
// writes it whole. Opened from the audio options page.
#include "screens/sound_editors.h"

#include "core/base/config.h"
#include "core/base/text.h"
#include "core/base/ui_text.h"
#include "sound/radio.h"
#include "ui/ui.h"

#include <cstdio>

namespace {

// Draws the editor as buttons that carry a row index or a packed cell number, and hands clicks to
// handlers that change the global Radio tables or the selection in editor. RadioEditorFrame first
// brings the selection back into range and then draws the two lists, so the handlers can index
// with it. Handlers that edit the tables end in Changed, which marks unsaved work and tells the
// radio; Load and Save clear that mark when they succeed. Renames and channel deletion pass
// through a dialog whose callback acts on the index chosen when it opened.
constexpr int PageRows = 24;
constexpr float RowHeight = 0.06f;
constexpr float CellWidth = 0.08f;
constexpr char LeftArrow[] = "\x8B", RightArrow[] = "\x9B";

// Alive while the editor is open; cleared whole when it opens.
struct RadioEditorScreen {
    Screen screen;
    int changed = 0;
    int channel = 0;    ///< selected channel
    int track = 0;      ///< selected track
    int firstShown = 0; ///< first track of the page, a multiple of 24
};
// The handlers reach this one instance directly and use their Screen argument only for dialogs and
// closing, so two editors cannot be open side by side.
RadioEditorScreen editor;

// Returns a reference into InterfaceColours because the callers take its address for the button; a
// returned copy could not be used that way.
const UiColour& Highlight(bool on) {
    return on ? InterfaceColours.textSelected : InterfaceColours.textUnselected;
}

// Must follow every edit: without the flag AskClose would drop the edit without a question.
void Changed() {
    editor.changed = 1;
    RadioTablesChanged();
}

void SelectChannel(Screen*, intptr_t, intptr_t channel) {
    editor.channel = int(channel);
}

void SelectTrack(Screen*, intptr_t, intptr_t track) {
    editor.track = int(track);
}

// Appends at the old count, so with 3 channels the new one gets index 3 and the number 4 in its
// name. At the limit the click does nothing.
void NewChannel(Screen*, intptr_t, intptr_t) {
    if (Radio.channelCount >= RadioChannelLimit) return;
    int n = Radio.channelCount++;
    Radio.channels[n] = RadioChannel{};
    std::snprintf(Radio.channels[n].name, sizeof Radio.channels[n].name, UiTexts[TX_3a_chanlnum],
                  n + 1);
    editor.channel = n;
    Changed();
}

// The index was handed to the dialog when it opened, so it is checked again here. Channel 0 is
// refused, as in RenameChannel.
void ChannelNamed(Screen*, const char* text, intptr_t channel) {
    if (channel <= 0 || channel >= Radio.channelCount) return;
    BoundedCopy(Radio.channels[channel].name, text, sizeof Radio.channels[channel].name);
    Changed();
}

void RenameChannel(Screen* screen, intptr_t, intptr_t) {
    if (editor.channel == 0) {
        ShowMessage(screen, UiTexts[TX_3a_norenstp]);
        return;
    }
    OpenTextEntry(screen, ChannelNamed, UiTexts[TX_3a_newnmchn], 32, editor.channel,
                  Radio.channels[editor.channel].name, 0, DialogAnyText, nullptr);
}

// The channels behind the removed one may move, so the selection falls back to channel 0, which
// DeleteChannel never lets go.
void ChannelDeleted(Screen*, intptr_t channel, intptr_t) {
    RemoveRadioChannel(int(channel));
    editor.channel = 0;
    Changed();
}

void DeleteChannel(Screen* screen, intptr_t, intptr_t) {
    if (editor.channel == 0) {
        ShowMessage(screen, UiTexts[TX_3a_nodelstp]);
        return;
    }
    OpenConfirm(screen, ChannelDeleted, UiTexts[TX_3a_delchnlq],
                Radio.channels[editor.channel].name, editor.channel, 0, 0);
}

// The arrow carries only the track; the channel is the selected one, since TrackRow draws arrows
// beside that column alone. Weights stay within 0 to 3, the range TrackRow has texts for.
void LowerWeight(Screen*, intptr_t, intptr_t track) {
    uint8_t& w = Radio.tracks[track].weights[editor.channel];
    if (w > 0) --w;
    Changed();
}

void RaiseWeight(Screen*, intptr_t, intptr_t track) {
    uint8_t& w = Radio.tracks[track].weights[editor.channel];
    if (w < 3) ++w;
    Changed();
}

// Undoes the packing in TrackRow, where a cell is track * RadioChannelLimit + channel. Track 5,
// channel 2 gives 5 * limit + 2, and division and remainder return 5 and 2 because a channel index
// stays below the limit. A click here only selects; the arrows change the weight.
void WeightCell(Screen*, intptr_t, intptr_t cell) {
    editor.track = int(cell / RadioChannelLimit);
    editor.channel = int(cell % RadioChannelLimit);
}

void NewTrack(Screen*, intptr_t, intptr_t) {
    if (Radio.trackCount >= RadioTrackLimit) return;
    int n = Radio.trackCount++;
    Radio.tracks[n] = RadioTrack{};
    std::snprintf(Radio.tracks[n].name, sizeof Radio.tracks[n].name, "Track %d", n + 1);
    editor.track = n;
    // Integer division finds the page that holds the new track: index 30 gives 30 / 24 * 24 = 24,
    // so the page starts at track 24 and the new row is visible.
    editor.firstShown = n / PageRows * PageRows;
    Changed();
}

void TrackNamed(Screen*, const char* text, intptr_t track) {
    if (track < 0 || track >= Radio.trackCount) return;
    BoundedCopy(Radio.tracks[track].name, text, sizeof Radio.tracks[track].name);
    Changed();
}

void RenameTrack(Screen* screen, intptr_t, intptr_t) {
    // With no tracks the selection is still 0, which is no valid index; this check catches that
    // case.
    if (editor.track >= Radio.trackCount) return;
    OpenTextEntry(screen, TrackNamed, "Select", 40, editor.track, Radio.tracks[editor.track].name,
                  0, DialogAnyText, Config.musicFileTemplate);
}

void DeleteTrack(Screen*, intptr_t, intptr_t) {
    if (Radio.trackCount == 0) return;
    RemoveRadioTrack(editor.track);
    editor.track = 0;
    Changed();
}

// Moves by whole pages and never past the last track. With 50 tracks the page starts are 0, 24 and
// 48; a further step fails because 48 + 24 is not below 50.
void Page(Screen*, intptr_t, intptr_t forward) {
    if (!forward)
        editor.firstShown = editor.firstShown >= PageRows ? editor.firstShown - PageRows : 0;
    else if (editor.firstShown + PageRows < Radio.trackCount)
        editor.firstShown += PageRows;
}

void Load(Screen* screen, intptr_t, intptr_t) {
    // A failed load leaves the selection, the page and the unsaved mark as they were.
    if (!LoadRadioFile(screen)) return;
    editor.changed = editor.channel = editor.track = editor.firstShown = 0;
}

void Save(Screen* screen, intptr_t, intptr_t) {
    if (!SaveRadioFile(screen)) return;
    ShowMessage(screen, UiTexts[TX_3a_savedrad]);
    editor.changed = 0;
}

void CloseConfirmed(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

void AskClose(Screen* screen, intptr_t, intptr_t) {
    if (!editor.changed) {
        CloseScreen(screen);
        return;
    }
    OpenConfirm(screen, CloseConfirmed, UiTexts[TX_3a_chmblost], UiTexts[TX_3a_exitnosv], 0, 0, 0);
}

void ChannelList(Screen* screen) {
    DrawScreenTitle(UiTexts[TX_3a_channels], 0, false);
    ButtonAdd(nullptr, -0.65f, -0.75f, -0.35f, -0.69f, 0, UiTexts[TX_3a_channels], 0, 0, LabelLeft,
              &InterfaceColours.titleGrey, nullptr);
    for (int c = 0; c < Radio.channelCount; ++c) {
        float y = -0.69f + RowHeight * float(c);
        ButtonAddText(screen, -0.65f, y, -0.35f, y + RowHeight, c, Radio.channels[c].name, 0, 0,
                      ButtonPlain, &Highlight(c == editor.channel), SelectChannel);
    }
    // The button row starts where a ninth channel row would end: -0.69 + 9 * 0.06 = -0.15.
    const float y = -0.15f, w = 0.1f;
    ButtonAdd(screen, -0.65f, y, -0.65f + w, y + RowHeight, 0, UiTexts[TX_3a_sml_newt], 0, 0,
              ButtonPlain, nullptr, NewChannel);
    ButtonAdd(screen, -0.55f, y, -0.55f + w, y + RowHeight, 0, UiTexts[TX_3a_sml_name], 0, 0,
              ButtonPlain, nullptr, RenameChannel);
    ButtonAdd(screen, -0.45f, y, -0.45f + w, y + RowHeight, 0, UiTexts[TX_3a_sml_delt], 0, 0,
              ButtonPlain, &InterfaceColours.buttonRed, DeleteChannel);
}

void TrackRow(Screen* screen, int t, float w, float y) {
    ButtonAddText(screen, w, y, w + 0.5f, y + RowHeight, t, Radio.tracks[t].name, 0, 0, ButtonPlain,
                  &Highlight(t == editor.track), SelectTrack);
    float x = w + 0.5f;
    static const char* const weights[4] = {"-", "1", "2", "3"};
    for (int c = 0; c < Radio.channelCount; ++c) {
        // The mask keeps the index inside the four texts whatever the byte holds.
        int weight = Radio.tracks[t].weights[c] & 3;
        ButtonAddText(screen, x, y, x + CellWidth, y + RowHeight, t * RadioChannelLimit + c,
                      weights[weight], 0, 0, ButtonPlain, &Highlight(c == editor.channel),
                      WeightCell);
        x += CellWidth;
        // Only the selected channel's column is followed by the two half-width arrows, which take
        // one extra cell and push the later columns right.
        if (c != editor.channel) continue;
        ButtonAddText(screen, x, y, x + 0.04f, y + RowHeight, t, LeftArrow, 0, 0, ButtonPlain,
                      nullptr, LowerWeight);
        ButtonAddText(screen, x + 0.04f, y, x + CellWidth, y + RowHeight, t, RightArrow, 0, 0,
                      ButtonPlain, nullptr, RaiseWeight);
        x += CellWidth;
    }
}

void TrackList(Screen* screen) {
    // Works back from the right edge at 0.9: 0.5 for the name, a cell per channel and one more for
    // the arrows. With 3 channels w is 0.9 - 4 * 0.08 - 0.5 = 0.08. TrackRow relies on the same
    // widths.
    const float w = 0.9f - float(Radio.channelCount + 1) * CellWidth - 0.5f;
    ButtonAdd(nullptr, w, -0.95f, 0.9f, -0.89f, 0, UiTexts[TX_3a_msctrcks], 0, 0, LabelLeft,
              &InterfaceColours.titleGrey, nullptr);
    for (int row = 0; row < PageRows && editor.firstShown + row < Radio.trackCount; ++row)
        TrackRow(screen, editor.firstShown + row, w, -0.89f + RowHeight * float(row));
    const float y = -0.89f + RowHeight * PageRows, third = (0.9f - w) / 3;
    ButtonAdd(screen, w, y, w + third, y + RowHeight, 0, UiTexts[TX_3a_sml_newt], 0, 0, ButtonPlain,
              nullptr, NewTrack);
    ButtonAdd(screen, w + third, y, w + 2 * third, y + RowHeight, 0, UiTexts[TX_3a_sml_name], 0, 0,
              ButtonPlain, nullptr, RenameTrack);
    ButtonAdd(screen, w + 2 * third, y, 0.9f, y + RowHeight, 0, UiTexts[TX_3a_sml_delt], 0, 0,
              ButtonPlain, &InterfaceColours.buttonRed, DeleteTrack);
    const float middle = (w + 0.9f) / 2;
    ButtonAddText(screen, middle - 0.15f, 0.85f, middle, 0.95f, 0, LeftArrow, 0, 0, ButtonPlain,
                  nullptr, Page);
    ButtonAddText(screen, middle, 0.85f, middle + 0.15f, 0.95f, 1, RightArrow, 0, 0, ButtonPlain,
                  nullptr, Page);
}

Screen* RadioEditorFrame(Screen* screen) {
    if (!screen->alive) {
        editor = RadioEditorScreen{};
        return nullptr;
    }
    RunScreenChild(screen);
    // When the poll returns true the frame ends here, before the lists are read or drawn.
    if (ScreenPoll(screen)) return screen;
    // Runs before drawing because the tables may have shrunk; the weight handlers use the channel
    // as an index without a check of their own.
    if (editor.channel >= Radio.channelCount) editor.channel = 0;
    if (editor.track >= Radio.trackCount) editor.track = 0;
    ChannelList(screen);
    TrackList(screen);
    ButtonAdd(screen, -0.7f, 0.85f, -0.45f, 0.95f, 0, UiTexts[TX_3a_sml_load], 0, 0, ButtonPlain,
              nullptr, Load);
    ButtonAdd(screen, -0.4f, 0.85f, -0.15f, 0.95f, 0, UiTexts[TX_3a_sml_save], 0, 0, ButtonPlain,
              nullptr, Save);
    AddStandardButton(screen, 0, AskClose, nullptr);
    return screen;
}

void RadioEditorKey(Screen* screen, int key) {
    // Closing by key goes through AskClose like the button, so unsaved edits raise the question
    // either way.
    if (key == 13 || key == 27 || key == 'Q' || key == 'X')
        AskClose(screen, 0, 0);
    else if (key == 260 || key == 261)
        Page(screen, 0, key == 261);
    else
        ScreenDefaultKey(screen, key);
}

} // namespace

Screen* CreateRadioEditorScreen(Screen* parent) {
    // The reset has to come first, since it also overwrites the Screen member that InitScreen then
    // fills.
    editor = RadioEditorScreen{};
    InitScreen(&editor.screen, parent, RadioEditorFrame, RadioEditorKey, ScreenDefaultMouse,
               nullptr, 1);
    ShowScreen(&editor.screen);
    return &editor.screen;
}
