#pragma once
// Track outline files: the shape of one configuration of a site for the
// track selection screen, written by the data builder.
//
// data\smx\<site code><configuration>.pth, tagged stream "TVNPTH" version 0:
//   i32 node count n, i32 start node index (0..n-1), then n nodes of 40
//   bytes: i32 x, i32 y (16.16 metres), i32 spare, f32 direction x, f32
//   direction y, 3 x f32 spare, f32 left and f32 right side distance
//   (metres).

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int TrackOutlineNodeSize = 40;

struct OutlineNode {
    int32_t x = 0, y = 0; ///< 16.16 metres
    float dirX = 0, dirY = 0;
    float left = 0, right = 0; ///< side distances, metres
};

struct TrackOutline {
    int start = 0;
    float length = 0; ///< metres round the closed outline
    std::vector<OutlineNode> nodes;
};

// Reads an outline from a whole file image. The node count must fit in the
// data that follows it and the start node must lie among the nodes; false
// (the outline emptied) otherwise.
bool ReadTrackOutline(const uint8_t* data, size_t size, TrackOutline& out);
// The same from data\smx\<code><configuration>.pth.
bool LoadTrackOutline(const char* siteCode, int configuration, TrackOutline& out);
// The file image of an outline (its length is not stored).
void WriteTrackOutline(const TrackOutline& outline, std::vector<uint8_t>& out);
// The distance between consecutive nodes summed, closed back to the first,
// in metres.
float OutlineLength(const std::vector<OutlineNode>& nodes);
