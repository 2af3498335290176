#pragma once
// What the track world asks of its drawing (world/draw), which stands above
// it: the world data links no drawing code, so a dedicated host and the
// replay check load and step a world without it. The drawing owns what it
// builds for the world (merged meshes, the objects' mesh parts, the library
// entries' meshes, render materials); the world holds them as opaque
// pointers and hands them back through these entries to be freed.
//
// Program lifetime: InstallWorldDrawing (world/draw/world_draw.h) fills it at
// start-up. A null entry is the world without drawing, as noted beside it.

#include <cstdint>

struct Duplicator;
struct TrackMaterial;
struct TrackWorld;
class ModelTrackObject;
class PointStripObject;
class TreeObject;
class FlagObject;
class WindRotorObject;
class PersonObject;
class CrowdObject;
class TrackDrawable;

struct WorldDrawingServices {
    // Whether a load may build the world's meshes now (graphics and a render
    // device). Null: never.
    bool (*canBuildMeshes)() = nullptr;
    // One time-sliced step of the loader's mesh stage; 1 when the meshes are
    // finished. Null: finished at once.
    int (*generateMeshes)(TrackWorld* world) = nullptr;
    // Frees the world's merged meshes. Null: there are none.
    void (*freeMeshes)(TrackWorld* world) = nullptr;
    // Every model-bearing object forgets the merged meshes its levels were
    // built into, before they are built again. Null: nothing to forget.
    void (*forgetMergedMeshes)(TrackWorld* world) = nullptr;
    // The render material of a track material's texture (material.material),
    // after its alpha mode is known. Null: none.
    void (*materialTexture)(TrackMaterial& material) = nullptr;
    // Frees a library entry's built mesh (Duplicator::mesh). Null: none exist.
    void (*freeInstanceMesh)(Duplicator& entry) = nullptr;
    // Releases and frees an object's built mesh part. Null: none exist.
    void (*releaseDrawable)(TrackDrawable* drawable) = nullptr;
    // The objects' Draw operations. Null: nothing is drawn.
    void (*drawModelObject)(ModelTrackObject& object) = nullptr;
    void (*drawPointStrip)(PointStripObject& strip) = nullptr;
    void (*drawTree)(TreeObject& tree) = nullptr;
    void (*drawFlag)(FlagObject& flag) = nullptr;
    void (*drawWindRotor)(WindRotorObject& rotor) = nullptr;
    // People and crowds draw the program's human figures: filled by the
    // presentation (InstallSceneryFigures), which holds them.
    void (*drawPerson)(PersonObject& person) = nullptr;
    void (*drawCrowd)(CrowdObject& crowd) = nullptr;
    // The marshal figures at the layout's restricted areas, after the
    // objects. Null: none are drawn.
    void (*drawLayoutMarshals)() = nullptr;
    // The world's light scheme changed: the light map is released and the
    // lighting, the light map and the lit meshes are made again for the new
    // scheme. Null: nothing is drawn, nothing to rebuild.
    void (*lightSchemeChanged)(TrackWorld* world) = nullptr;
};
extern WorldDrawingServices WorldDrawing;
