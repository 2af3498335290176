#pragma once
// Operations that start-up and the main loop call and whose own code is still
// to come; each keeps its least behaviour here until then.

// Input methods: restarted when the input language changes.
void InitIme();

// Texts.
void DescribeKeyboardLayout(int flag);
