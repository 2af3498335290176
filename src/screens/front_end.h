#pragma once
// The front-end screens as they open one another: the intro hands over to the
// first-start walk or the entry screen; the entry screen and the walk close
// into the credits, whose end ends the program.

#include <cstddef>

struct Screen;

// The root menu; parent is the screen that created it (null at the root).
Screen* CreateEntryScreen(Screen* parent);
// The "Select Lesson" screen of the training lessons, opened from the root
// menu; it opens the lesson run screen of a chosen lesson.
Screen* CreateLessonScreen(Screen* parent);
// The last screen: its frame returns null once it closes.
Screen* CreateCreditsScreen(Screen* parent);
// The five steps of a first start, ending in the entry screen or the credits.
Screen* NewFirstStartScreen(Screen* parent);
// The last step of the walk: five tips under the title "5 Tips".
Screen* NewTipsScreen(Screen* parent);

// The built-in demonstration replay: a whole single-player replay file of a
// race on Harnwick, recorded when the program is built. The intro writes it
// to data\spr\temp.spr when no replay of that site is there.
extern const unsigned char BuiltinReplay[];
extern const size_t BuiltinReplaySize;

// The factor of the car sound's gain at elapsed ms of the intro's 37 s
// demonstration: 1 until its last second, then falling in a straight line to
// 0 half a second before its end, and 0 from there on.
float IntroCarSoundFactor(int elapsed);

// The logo picture. type 0 centred, 1 centred at y -0.54, 2 at the top right
// over a black band; kind 1 adds the title line, kind 3 the address line and
// the title line. Returns the height the band takes from the top (type 2),
// else 0. Draws nothing without the logo texture.
float DrawLogo(unsigned argb, int type, int kind);
// The program's title line, "TVN" and the version, centred near the bottom.
void DrawLogoTitle(unsigned argb);

// Queues a replay for the entry screen's replay road: kind 0 single-player, 1
// multiplayer. Dropped while another is on the road or when the name is not
// a plain file name.
void QueueReplayFile(Screen* entry, const char* name, int kind);

// The replay list over the opener, when the opener has no child open; it
// plays a chosen replay through the callback of its kind and closes. Returns
// the opener's child.
struct FileListEntry;
using ReplayChosen = void (*)(Screen* opener, const FileListEntry& entry, int index);
Screen* ShowReplayList(Screen* opener, ReplayChosen onSinglePlayer, ReplayChosen onMultiplayer);

// Program lifetime: the entry screen's record and the walk's, cleared by
// ResetScreens.
void ResetEntryScreen();
// The replay list's record, its sort order and the current replay.
void ResetReplayList();
// The car list's record; its pictures go with the device.
void ResetCarList();
void ResetFirstStart();
void ResetCredits();
void ResetIntro();
