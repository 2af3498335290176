#pragma once
// The draw order of objects with alpha-blended parts: the world draw collects
// them while it draws the opaque scene and draws them afterwards, farthest
// first. A fixed pool of 640 nodes forms 16 depth buckets, each a binary tree
// ordered by a signed 32-bit key, and one unsorted tree drawn before all
// sorted ones. Emptied by InitRenderSortTree once per world draw.

#include "core/base/fixed_math.h"

#include <cstdint>

struct SortNode {
    const void* object = nullptr;
    int32_t key = 0;
    int32_t kind = 0;          ///< the caller's: 0 a track object's model, 1 a car's shadow and tag
    SortNode* left = nullptr;  ///< greater keys
    SortNode* right = nullptr; ///< equal or smaller keys
};

constexpr int kSortPoolSize = 640;
constexpr int kSortBuckets = 16;

// Bucket of a key: 0 for negative keys, key >> 24 below 0x10000000, else 15.
int SortBucket(int32_t key);
void InitRenderSortTree();
// The next pool node hung into its key's bucket, with the key set, no children
// and no object; null when the pool is used up (the object is not queued).
// The caller sets object and kind.
SortNode* DepthSortInsert(int32_t key);
// The next pool node hung into the unsorted tree (descending with key 0), with
// key 0, no children and no object; null when the pool is used up.
SortNode* TakeUnsortedNode();
// Hangs the last node taken from the pool below root: from the root down,
// left when the node's key is below key, else right, onto the first empty
// side. Returns the hung node.
SortNode* SortTreeLink(SortNode* root, SortNode* pool, int32_t key);
// Nodes taken since the last InitRenderSortTree; kSortPoolSize means later
// requests were refused.
int SortNodesUsed();
// Visits the unsorted tree, then the buckets from 15 down to 0, each tree in
// order (left, node, right): descending keys, equal keys in insertion order.
void VisitSortTree(void (*visit)(SortNode& node, void* context), void* context);

// A row-major 3 x 3 float matrix times a vector (row i . v).
Vec3 Mat3MulVec(const Matrix3& m, const Vec3& v);
