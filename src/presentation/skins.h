#pragma once
// The conversion of painted skins into their compressed copies
// (render/skin_files.h), one skin a frame, by the screens that need the
// copies before they draw: the intro (silently), and later the skin pickers.
//
// Program lifetime: the list of one pass, from ScanSkinsToConvert until
// ConvertNextSkin has done the last (or ResetSkinConversion).

// Lists the painted skins that need converting; their count. With show, the
// first one's name becomes a message line (grey).
int ScanSkinsToConvert(bool show);
// Converts the next skin of the pass; 1 while more remain (the next shown as
// above), 0 when the pass is over.
int ConvertNextSkin(bool show);
// The skins the pass converted so far.
int ConvertedSkinCount();
// The skin the pass converts next: its number in the pass from 1, its name
// into *name; 0 (and null) when none is waiting.
int NextSkinToConvert(const char** name);
void ResetSkinConversion();
