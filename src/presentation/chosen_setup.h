#pragma once
// The local driver's chosen setup and colour scheme for the car raced: the
// choice is the configuration's setup index and name ("Setup Index", -1 a
// named file, any other value a built-in default) and colours index and
// name. A named file that cannot be read resets the choice to the default,
// so that the next load does not try it again. A zeroed record stands for
// the car's default setup or colours.

struct CarSetup;
struct ColourConfig;

// "data\setups\<car code>_<name>.set": 1 when a named file could not be read,
// else 0; out is the file's setup, or zeroed for the default.
int LoadCarSetupFile(CarSetup& out, const char* carCode);
// "data\colours\<car code>_<name>.col", the same way.
int LoadCarColoursFile(ColourConfig& out, const char* carCode);
