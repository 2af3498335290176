#pragma once
// The front-end screens as start-up and the toolkit see them.

struct Screen;

// Creates the intro screen, the first screen after start-up.
Screen* IntroScreen();
// The entry screen: the root screen once the intro has closed; null before.
Screen* EntryScreen();
