#pragma once
// Building simple symmetric 3D objects: points are given in metres with x >= 0
// and stand for themselves and their mirror copy at -x. Every face is turned
// to face away from the centre point of the shape it belongs to.

#include "render/model/object3d.h"

#include <string>

struct Point3 {
    float x, y, z; ///< metres: x to the right, y forward, z up
};

class ModelBuilder {
public:
    // Starts a fresh object with one part set and the layer "main".
    ModelBuilder(Object3D& object, const char* name, int levelCount);

    // A texture (car textures take the skin name), a material on it and a
    // part that reaches it through a side-view mapping of the given extent
    // (metres, u along y from -halfLength, v along z from 0 to height).
    // uniformU >= 0 samples the texture at one spot (u and v in 1/64 units)
    // instead of stretching it over the extent. Returns the part index.
    int AddTexture(const char* name, bool carTexture);
    int AddSurface(const char* name, int texture, float halfLength, float height, int uniformU = -1,
                   int uniformV = -1);

    // As AddSurface, through a front-view mapping: u along x from left to
    // right, v along z from bottom to top (metres).
    int AddFrontSurface(const char* name, int texture, float left, float right, float bottom,
                        float top);

    int Point(Point3 p);
    // A face between points at x > 0, drawn on both sides.
    void SideQuad(int a, int b, int c, int d);
    void SideTriangle(int a, int b, int c);
    // A face on the -x side only (the mirror copies of the points), moved to
    // the other side with the driver's side.
    void OneSideQuad(int a, int b, int c, int d);
    // A face across the mirror plane from the edge a-b (x > 0) to its mirror copy.
    void SpanQuad(int a, int b);
    // A polygon across the mirror plane: the points on one side (x > 0) from
    // the bottom up, closed through their mirror copies.
    void SpanFan(std::initializer_list<int> side);

    // Faces that follow go to this part, level of detail and a new smoothing
    // group each (faceted shading).
    void Use(int part, int level) {
        part_ = part;
        level_ = level;
    }
    // Faces that follow face away from this point.
    void Centre(Point3 c) { centre_ = c; }

    // Finishes counts; call once after the last face.
    void Finish();

private:
    void Add(uint16_t a, uint16_t b, uint16_t c, uint8_t flags, bool newGroup);
    Point3 Position(uint16_t corner) const;

    Object3D& o_;
    int part_ = 0;
    int level_ = 0;
    int smoothing_ = 0;
    Point3 centre_ = {0, 0, 0};
};

// Metres as 16.16 (ToFixed's rounding), in the builder's short name.
int32_t Fixed(double metres);
