#pragma once
// The built-in demonstration replay: a short race of computer drivers on
// Harnwick, recorded by the race's own recorder from the data folder just
// written (the working folder). The whole replay file goes to replayPath and,
// as the byte array the program carries, to sourcePath; nothing stays in the
// data folder.
bool WriteDemoReplay(const char* replayPath, const char* sourcePath);
