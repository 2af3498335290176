#pragma once
// Reading and writing the settings files: "cfg.txt", "card_cfg.txt" and
// "update_cfg.txt", into and out of the settings record (core/base/config.h).
// Start-up reads them, shut-down writes them.

#include "core/base/config.h"

// Defaults, then "cfg.txt", then the fix-ups. Never fails. desktopWidth and
// desktopHeight give the default window.
void LoadConfig(int desktopWidth, int desktopHeight);
// Sets the "Window" rectangle to the default window for the desktop; true
// when that changed it.
bool UseDefaultWindow(int desktopWidth, int desktopHeight);
// Writes "cfg.txt" owner-only (it holds passwords); failures are silent.
void SaveConfig();
void DefaultStrategySettings();
void SetDefaultCarName();

// Lowers the settings the device cannot honour and logs what it can do.
// Returns whether compressed textures are usable.
bool ProbeGraphicsCaps(const GraphicsCaps& caps);

// "card_cfg.txt": defaults, then the file when it exists.
void CardConfigRead();
// adapterName: the description of the adapter in use.
void CardConfigWrite(const char* adapterName);
// "update_cfg.txt": the update setting, 1 unless the file was written by this
// version.
void ReadUpdateConfig();

// Number of keys in "cfg.txt".
int ConfigKeyCount();
