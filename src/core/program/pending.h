#pragma once
// Operations that start-up and the main loop call and whose own code is still
// to come; each keeps its least behaviour here until then.

// Input methods: restarted when the input language changes.
void InitIme();

// Controller assignments and their per-frame reading.
void PollControllerInputs();
void LoadControllerConfig();
void SaveControllerConfig();
void DefaultControlAssignments();

// Player profile, texts and small data files.
void DefaultPlayerProfile();
void DetectLanguageFlag();
const char* PlayerName();
void LoadPlayerProfile(int flag);
void SavePlayerProfile();
void DescribeKeyboardLayout(int flag);
void LoadAINames();
void LoadFKeyMessages();

// Render engine, text and views.
void SaveCustomView();
