// Fixes that the reader applies to object records, and the order it puts
// textures and materials in.
#include "render/model/object3d_local.h"

#include "core/base/text.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <strings.h>

namespace {

// Takes the field by reference to its array, so the bound passed on is the field's real size.
template <size_t N> void SetName(char (&field)[N], const char* text) {
    BoundedCopy(field, text, N);
}

// Renames in set 0 only and ignores case when matching; a table without sets is left alone.
void RenameParts(Object3D* object, const char* from, const char* to) {
    Object3DPartTable& table = object->partTable;
    size_t setSize = table.setCount ? table.partsPerSet : 0;
    for (size_t i = 0; i < setSize; ++i)
        if (strcasecmp(table.parts[i].name, from) == 0) SetName(table.parts[i].name, to);
}

} // namespace

// The code must not be null and is compared with case. At most one branch runs, and a code not
// listed changes nothing.
void ApplyCompatibilityRenames(Object3D* object, const char* carCode) {
    if (strcmp(carCode, "PK") == 0 || strcmp(carCode, "DH") == 0) {
        RenameParts(object, "l_rtail", "l_tail");
    } else if (strcmp(carCode, "PQ") == 0) {
        RenameParts(object, "r_rtail", "l_tail");
    } else if (strcmp(carCode, "GZ") == 0) {
        RenameParts(object, "l_tail", "l_rfog");
    } else if (strcmp(carCode, "DI") == 0) {
        RenameParts(object, "l_rtail", "l_tail");
        RenameParts(object, "light", "l_rfog");
    } else if (strcmp(carCode, "YK") == 0) {
        RenameParts(object, "l_rtail", "l_rfog");
    }
}

void ApplyWheelFix(Object3D* object) {
    // Only an object whose first texture has no name is changed. Because the fix names that
    // texture, applying it again does nothing.
    if (object->textures.empty() || object->textures[0].name[0] != 0) return;
    // Entry 0 of each of these arrays is written below, so all must exist before the first change;
    // otherwise the object would be left half fixed.
    if (object->materials.empty() || object->mappings.empty() || object->partTable.parts.empty())
        return;
    SetName(object->textures[0].name, "WHEEL");
    Object3DMaterial& material = object->materials[0];
    SetName(material.name, "PLAIN SHINY");
    material.uRepeat = 2;
    material.vRepeat = 2;
    material.uOffset = 0;
    material.vOffset = 62;
    Object3DMapping& mapping = object->mappings[0];
    SetName(mapping.name, "RIM");
    mapping.projection = 3;
    // In 16.16 metres this is -0.5 to 0.5, a one metre square centred on the origin.
    mapping.uStart = mapping.vStart = -32768;
    mapping.uEnd = mapping.vEnd = 32768;
    SetName(object->partTable.parts[0].name, "M2spoke");
}

namespace {

// Bit 0 is read by the material sort key in OrderTexturesAndMaterials, so it affects the order
// only when set before that sort. With the bit on all materials, those of one texture keep their
// stored order.
void SetFirstSortFlag(Object3D* object) {
    for (Object3DMaterial& m : object->materials) m.flags |= 1;
}

// Kind 1: the last "Disc" material takes a fixed repeat, and the triangles of
// the part that uses it through a mapping are removed.
void FixDisc(Object3D* object) {
    int disc = -1;
    for (size_t i = 0; i < object->materials.size(); ++i)
        if (strcmp(object->materials[i].name, "Disc") == 0) disc = int(i);
    if (disc < 0) return;
    Object3DMaterial& material = object->materials[disc];
    // In 1/64 units, 64 is exactly one repeat.
    material.uRepeat = material.vRepeat = 64;
    material.uOffset = material.vOffset = 0;
    int mapping = -1;
    for (size_t i = 0; i < object->mappings.size(); ++i) {
        const Object3DMapping& m = object->mappings[i];
        // Either side's material counts, and the last matching mapping wins, as does the last
        // matching part below.
        if (m.frontMaterial == disc || m.mirroredMaterial == disc) mapping = int(i);
    }
    if (mapping < 0) return;
    int part = -1;
    const Object3DPartTable& table = object->partTable;
    size_t setSize = table.setCount ? table.partsPerSet : 0;
    for (size_t i = 0; i < setSize; ++i)
        if (table.parts[i].mapping == mapping) part = int(i);
    if (part < 0) return;
    std::vector<Object3DTriangle>& triangles = object->triangles;
    // Fills the gap with the last triangle and does not advance, since the moved one must be
    // tested too: parts 7, 2, 7 with part 7 removed become 7, 2 and then 2. The order of the
    // remaining triangles may change.
    for (size_t i = 0; i < triangles.size();) {
        if (triangles[i].part == part) {
            triangles[i] = triangles.back();
            triangles.pop_back();
        } else {
            ++i;
        }
    }
}

// The texture index of each material and the front material of the clock part's mapping are used
// directly, so they must already be in range.
void FixSteeringWheel(Object3D* object) {
    for (Object3DMaterial& m : object->materials) {
        bool chrome = strcmp(m.name, "cromo") == 0 || strcmp(m.name, "top") == 0;
        if (chrome && strcmp(object->textures[m.texture].name, "Cromowheel2") == 0) m.flags |= 1;
    }
    if (object->partTable.setCount == 0 || object->partTable.partsPerSet == 0) return;
    Object3DPart& part = object->partTable.parts[0];
    if (strcmp(part.name, "clock") != 0 || part.mapping >= object->mappings.size()) return;
    const Object3DMapping& mapping = object->mappings[part.mapping];
    const Object3DMaterial& front = object->materials[mapping.frontMaterial];
    // The part turns grey only when the part, mapping, material and texture names all match, so
    // other wheels keep their stored colour.
    if (strcmp(mapping.name, "center") == 0 && strcmp(front.name, "clock") == 0 &&
        strcmp(object->textures[front.texture].name, "s_clock_p1") == 0)
        part.red = part.green = part.blue = 180;
}

} // namespace

// One kind gets one set of fixes. The version limit applies to kind 2 alone; kinds 1 and 10 are
// fixed whatever the version.
void ApplyKindFixes(Object3D* object, int version) {
    if (object->kind == 1) {
        SetFirstSortFlag(object);
        FixDisc(object);
    } else if (object->kind == 2 && version <= 250) {
        FixSteeringWheel(object);
    } else if (object->kind == 10) {
        SetFirstSortFlag(object);
    }
}

namespace {

// Works only for endings of five characters and names at least that long, which the length test in
// TextureKey ensures.
bool EndsWith(const char* name, const char* ending) {
    size_t n = strlen(name);
    return strcmp(name + n - 5, ending) == 0;
}

// Gives the drawing order group of a texture: 0 plain, 1 for ATEST, 2 for the ALPHA, ALP15 and
// ALP24 endings, 3 for those when the name starts with "s_". So "glassALPHA" gives 2 and
// "s_glassALPHA" 3. Endings are compared with case, and a name of five characters or fewer gives
// 0.
int TextureKey(const char* name) {
    if (strlen(name) <= 5) return 0;
    if (EndsWith(name, "ATEST")) return 1;
    if (EndsWith(name, "ALPHA") || EndsWith(name, "ALP15") || EndsWith(name, "ALP24"))
        return (name[0] == 's' || name[0] == 'S') && name[1] == '_' ? 3 : 2;
    return 0;
}

void RemoveDuplicateTextures(Object3D* object) {
    std::vector<Object3DTexture>& textures = object->textures;
    for (size_t i = 0; i < textures.size(); ++i) {
        for (size_t j = i + 1; j < textures.size();) {
            // Textures are duplicates when the names match without regard to case and the first
            // flag bytes are equal; the earlier one is kept.
            if (strcasecmp(textures[i].name, textures[j].name) != 0 ||
                textures[i].flags[0] != textures[j].flags[0]) {
                ++j;
                continue;
            }
            textures.erase(textures.begin() + j);
            // Keeps the materials on their textures: when texture 2 is dropped as a copy of 0,
            // index 2 becomes 0 and 3 becomes 2. The kept index i is below j and never shifts.
            for (Object3DMaterial& m : object->materials) {
                if (m.texture == j)
                    m.texture = uint8_t(i);
                else if (m.texture > j)
                    --m.texture;
            }
        }
    }
}

// A stable sort by key; returns the new index of each old index.
template <class T, class Key> std::vector<int> StableOrder(std::vector<T>& items, Key key) {
    // Sorts indices rather than items, so the old positions stay known. Keys 2, 0, 1 give the
    // order 1, 2, 0 and the returned indices 2, 0, 1: old item 0 now stands at 2.
    std::vector<int> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return key(items[a]) < key(items[b]); });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    std::vector<int> newIndex(items.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(items[order[i]]);
        newIndex[order[i]] = int(i);
    }
    items = std::move(sorted);
    return newIndex;
}

} // namespace

// The steps depend on each other: duplicates go first, then textures are sorted and materials
// renumbered, because the material key uses the new texture index, and the mappings follow the
// materials last. All stored indices must be in range on entry.
void OrderTexturesAndMaterials(Object3D* object) {
    RemoveDuplicateTextures(object);
    std::vector<int> textureIndex =
        StableOrder(object->textures, [](const Object3DTexture& t) { return TextureKey(t.name); });
    for (Object3DMaterial& m : object->materials) m.texture = uint8_t(textureIndex[m.texture]);
    std::vector<int> materialIndex = StableOrder(object->materials, [](const Object3DMaterial& m) {
        // Groups materials by texture, flagged ones first: texture 3 gives 6 or 7, and texture 4
        // starts at 8.
        return m.texture * 2 + ((m.flags & 1) ? 0 : 1);
    });
    for (Object3DMapping& m : object->mappings) {
        m.frontMaterial = materialIndex[m.frontMaterial];
        m.mirroredMaterial = materialIndex[m.mirroredMaterial];
    }
}
