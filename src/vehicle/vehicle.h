#pragma once
// The vehicle simulation as the program core and the render engine see it.
// (The driver figures are the presentation's: presentation/humans.h.)
