#pragma once
// The track sites of the default data folder: each site's world file
// "data\wld\<long name>.wld", the path state file of each circuit
// configuration "data\knw\<code><n>.trs" and its layout
// "data\layout\<code><n>_.lyt" (the restricted areas of its chicanes,
// else empty), all written through the program's own writers
// and read back through its loader.

#include <string>

struct TrackWorld;

bool WriteTracks();

// Fills a new world with the site of the site table named longName, from its
// description: every configuration's route, the materials, the light schemes
// and the track-side objects. False with the reason when the description
// does not make a drivable site.
bool BuildSite(TrackWorld* world, const char* longName, std::string& error);
// The generated site Dunmere (one configuration, a closed loop with its pit
// lane); the world file is written from it.
void BuildDunmere(TrackWorld* world);
// Revolved library entries for the track objects to place.
void AddRevolvedLibrary(TrackWorld* world);
