#pragma once
// The sound editors: the radio editor, a modal screen opened from the audio
// options page, and the engine sound panel drawn over the race view.

struct Screen;

// Opens the radio editor as a child of parent; it closes itself (asking
// first when the tables changed since the last load or save).
Screen* CreateRadioEditorScreen(Screen* parent);
