#pragma once
// Writes data\language\help.txt: the topics the help screens show.
bool WriteHelpTexts();
