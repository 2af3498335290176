// The draw-order pool of alpha objects: no allocation, one reset and at most
// kSortPoolSize insertions per world draw.

#include "render/sort_tree.h"

namespace {

// Reset by InitRenderSortTree at the start of every world draw.
SortNode Pool[kSortPoolSize];
int Used = 0;
int BucketRoot[kSortBuckets];
int UnsortedRoot = -1;

// Used goes up before SortTreeLink runs, because that function finds the new node at Used - 1. An
// empty tree, marked by root -1, takes the node as its root without a descent.
SortNode* Take(int& root, int32_t key, int32_t descentKey) {
    if (Used == kSortPoolSize) return nullptr;
    SortNode& node = Pool[Used];
    // InitRenderSortTree leaves the pool's contents alone, so the links and object of an earlier
    // draw are wiped here.
    node = SortNode{};
    node.key = key;
    ++Used;
    if (root < 0) {
        root = Used - 1;
        return &node;
    }
    return SortTreeLink(&Pool[root], Pool, descentKey);
}

// In order without recursion: a tree may be a chain of kSortPoolSize nodes.
void VisitTree(int root, void (*visit)(SortNode&, void*), void* context) {
    if (root < 0) return;
    SortNode* stack[kSortPoolSize];
    int depth = 0;
    SortNode* node = &Pool[root];
    while (node || depth > 0) {
        while (node) {
            stack[depth++] = node;
            node = node->left;
        }
        node = stack[--depth];
        visit(*node, context);
        node = node->right;
    }
}

} // namespace

// Keys 0 to 0x00FFFFFF share bucket 0 with the negative ones. 0x03000000 gives 3, and 0x0F000000
// gives 15, the bucket that also takes everything from 0x10000000 up.
int SortBucket(int32_t key) {
    if (key < 0) return 0;
    if (key < 0x10000000) return key >> 24;
    return kSortBuckets - 1;
}

// Has to run before the first insertion: BucketRoot starts out zeroed, and 0 names pool node 0
// while -1 marks an empty tree.
void InitRenderSortTree() {
    Used = 0;
    for (int& root : BucketRoot) root = -1;
    UnsortedRoot = -1;
}

SortNode* DepthSortInsert(int32_t key) {
    return Take(BucketRoot[SortBucket(key)], key, key);
}

// Equal keys descend to the right, so this tree is a chain that VisitTree walks in insertion
// order.
SortNode* TakeUnsortedNode() {
    return Take(UnsortedRoot, 0, 0);
}

SortNode* SortTreeLink(SortNode* root, SortNode* pool, int32_t key) {
    SortNode* node = &pool[Used - 1];
    for (SortNode* at = root;;) {
        SortNode*& side = at->key < key ? at->left : at->right;
        if (!side) {
            side = node;
            return node;
        }
        at = side;
    }
}

int SortNodesUsed() {
    return Used;
}

void VisitSortTree(void (*visit)(SortNode&, void*), void* context) {
    if (Used == 0) return;
    VisitTree(UnsortedRoot, visit, context);
    for (int b = kSortBuckets - 1; b >= 0; --b) VisitTree(BucketRoot[b], visit, context);
}

Vec3 Mat3MulVec(const Matrix3& m, const Vec3& v) {
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}
