#pragma once
// The 23 effect samples "data\sound\<name>.wav": interface sounds, race
// jingles and the looping car sounds, synthesised.

bool WriteEffectSamples();
