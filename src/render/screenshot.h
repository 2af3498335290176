#pragma once
// Screenshots of the frame just drawn.

// Saves the back buffer when the frame's screenshot request is set.
void SaveScreenshot();
