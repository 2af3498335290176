#pragma once
// The computer drivers' knowledge files of the generated sites: for the
// loaded configuration (as it is driven now, forwards or reversed) a line
// inside the road that bends as little as it can, written as curve segments
// for every car of the car table with the car's lap time and lap fuel
// ("data\knw\<track code>_<car code>.knw", docs/knowledge_file_format.md).

#include <string>
#include <vector>

struct AILine;
struct Car;
struct TrackPath;
struct TrackWorld;

// The line's curve segments for a car of half width up to halfWidth (the
// optimised line, or the path's centre when that does not fit the road).
void ShapeKnowledgeLine(AILine& line, const TrackPath& path, float halfWidth);
// The lap time (s) and fuel (litres) of a car on a line whose speeds are
// planned for it.
void EstimateLap(AILine& line);
// Writes the files of the world's current configuration for the cars; the
// world must be the current one. False with the reason.
bool WriteKnowledgeFiles(TrackWorld* world, const std::vector<Car*>& cars, std::string& error);
// The files of every configuration of every site of the site table, for
// every car of the car table that the data folder holds.
bool WriteKnowledge();
