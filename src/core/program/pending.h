#pragma once
// Operations that start-up and the main loop call and whose own code is still
// to come; each keeps its least behaviour here until then.

// Render engine, text and views.
void SaveCustomView();
