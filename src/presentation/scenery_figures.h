#pragma once
// People beside the track: the marshals (person objects) and the crowds
// (rows of figures along a line) made of the program's human parts, the same
// parts the drivers are made of. The figures are chosen and placed at a race
// start and dropped when the race ends; without human parts loaded there are
// none and nothing is drawn. Each figure is drawn at the level of detail its
// distance asks for.
//
// Race lifetime: BuildSceneryFigures at the race start, ReleaseSceneryFigures
// at its end (the objects' own Release drops them with the world too).

#include "core/base/fixed_math.h"

#include <cstdint>
#include <vector>

struct HumanPartEntry;
struct HumanSystem;
struct SceneryFigure;
struct TrackWorld;
class CrowdObject;
class PersonObject;

// Human part flags: 2 a crowd figure, 4 the figure a person shows.
constexpr int32_t HumanPartCrowd = 2;
constexpr int32_t HumanPartPerson = 4;

// The person's one figure: the first part with the person flag, at the
// person's position, height and heading, in a person's pose drawn from seed
// (the shared 16-bit generator). None without such a part.
void BuildPersonFigure(PersonObject& person, const HumanSystem& humans, int& seed);
// The crowd's figures for a fill (0..1): one in every slot the fill takes
// (CrowdSlots), each a random crowd part of a size about its own, in a pose
// that carries the crowd's pose bit and fits its size. The slots taken do
// not depend on the figures' own draws.
void PlaceTrackObject13Figures(CrowdObject& crowd, const HumanSystem& humans, float fill,
                               int& seed);
// Every person and crowd of the world, with the world's crowd fill and the
// frame random seed, and the three marshal figures; and the release of them
// all.
void BuildSceneryFigures(TrackWorld* world, const HumanSystem& humans);
void ReleaseSceneryFigures(TrackWorld* world);

// The marshal figures of the layout's restricted areas (figure kinds 1
// standing, 2 pointing left, 3 pointing right): the person's part in the
// last pose whose flags have the kind's pose bit (PoseStanding,
// PosePointLeft, PosePointRight), else in the first standing pose. Race
// lifetime, as the people's: made by BuildSceneryFigures, dropped by
// ReleaseSceneryFigures; none without human parts. The world's drawing
// draws them at every restricted area that has a figure.
//
// The figure of a kind at a circle's centre (16.16, on the ground) turned
// by the circle's heading byte; false without that figure.
bool MarshalFigureAt(int kind, const FixedVector& centre, uint8_t headingByte, SceneryFigure& out);
// Draws the figure of a kind there through the current view; nothing for
// kind 0 or without the figure.
void DrawMarshalFigure(int kind, const FixedVector& centre, uint8_t headingByte);

// The figure's rig blocks in its pose record (16.16, in the figure's frame):
// the record's first stored pose, or with both stored the blend of the two by
// the figure's pose blend; blocks the record does not hold stay at rest.
// Empty without a record (the figure stands at rest).
std::vector<FixedTransform> FigurePoseStates(const HumanSystem& humans,
                                             const SceneryFigure& figure);
// The blocks a figure is drawn with: its own pose, else its body's rest pose
// as made with the rigs (the same for every figure and frame); null with a
// count of 0 without either.
const FixedTransform* FigureStates(const HumanSystem& humans, const SceneryFigure& figure,
                                   int& count);

// The level a figure of that part draws at a level-of-detail distance
// (16.16): the first level whose far distance is not below it; -1 beyond
// the last.
int FigureLevel(const HumanSystem& humans, int part, int32_t distance);

// Receives the figures a person or a crowd would draw.
struct FigureSink {
    virtual ~FigureSink() = default;
    // Whether a sphere (world centre, 16.16 radius) can be seen: 0 outside,
    // 1 partly, 2 wholly inside.
    virtual int Visible(const FixedVector& centre, int32_t radius) = 0;
    virtual void Figure(const SceneryFigure& figure, const HumanPartEntry& entry) = 0;
};
// The figures seen from eye (16.16) with the view's level-of-detail scale:
// none when the object's bounds are outside; when they are only partly in
// view each figure is tested with a 2 m sphere. Returns the figures given to
// the sink.
int WalkPersonFigures(const PersonObject& person, const HumanSystem& humans, const FixedVector& eye,
                      float lodScale, FigureSink& sink);
int WalkCrowdFigures(const CrowdObject& crowd, const HumanSystem& humans, const FixedVector& eye,
                     float lodScale, FigureSink& sink);

// Fills the world drawing's entries for people and crowds; once at start-up.
void InstallSceneryFigures();
