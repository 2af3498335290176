#pragma once
// The sound editors: the radio editor, a modal screen opened from the audio
// options page, and the engine sound panel drawn over the race view.

struct Car;
struct Screen;

// Opens the radio editor as a child of parent; it closes itself (asking
// first when the tables changed since the last load or save).
Screen* CreateRadioEditorScreen(Screen* parent);

// The engine sound panel of the viewed car (game key A), drawn every frame
// while it is shown; its buttons act on screen (the race view). Another car
// starts a fresh working copy. It takes the view from kEngineSoundPanelLeft
// to the right edge.
constexpr float kEngineSoundPanelLeft = 0.15f;
void DrawEngineSoundEditor(Car& car, Screen* screen);
// Hides the panel and forgets its working copy.
void CloseEngineSoundEditor();
// A sound pack: every car whose engine file "<code>_<pack>" exists (or
// "<code>_DEFAULT" for an empty pack or "DEFAULT") gets it as the driver's
// choice; the viewed car takes its sound at once. Says how many cars changed
// ("No files in pack" for none) and returns that count.
int LoadEngineSoundPack(Screen* screen, Car* viewed, const char* pack);
