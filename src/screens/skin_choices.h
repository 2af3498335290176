#pragma once
// The skin download choices ("Car skins download :", "Helmet skins
// download :") of the Misc options page and the multiplayer menu: a first
// choice of the high resolution asks first (the help page "skin_info"), and
// a cancel puts the values noted at the begin back. Begin when the screen
// opens; the frame call after its child ran.

struct Screen;

void BeginSkinDownloadChoices();
void AddSkinDownloadRows(Screen* screen, float y, float step);
void SkinDownloadChoicesFrame(Screen* screen);
