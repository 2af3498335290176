// The world's merged render meshes: the placed objects and curved surfaces
// of the world file copied, one level of detail per pass, into up to 128
// scene meshes, so that the track draws in few calls. Generation runs in
// time slices as the loader's stage 16; it ends with the texture preload.
//
// A mesh collects objects while they fit its material list: at most 32
// materials, at most 5120 vertices of one material, at most 512 objects.

#include "core/base/config.h"
#include "core/base/frame_timing.h"
#include "core/base/log.h"
#include "core/base/start_mode.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "core/base/ui_text_ids.h"
#include "render/batch.h"
#include "render/device.h"
#include "render/frame.h"
#include "render/material.h"
#include "render/mesh.h"
#include "render/mesh_part.h"
#include "render/model/object3d.h"
#include "render/texture.h"
#include "world/draw/world_draw.h"
#include "world/track_object.h"
#include "world/track_world.h"
#include "world/world.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>

namespace {

constexpr int MaxMeshMaterials = 32;
constexpr int MaxMaterialVertices = 5120;
constexpr int MaxMeshObjects = 512;

// The running vertex sum of one material in the mesh being collected. The order of the list
// becomes the order of the mesh's groups.
struct MaterialTotal {
    Material* material;
    int vertices;
};

// FitPart counts and AddModelToWorldMesh looks up groups through this one mapping, so a group
// without a material lands in the mesh group reserved for the default material.
Material* GroupMaterial(const MeshPartGroup& g) {
    return g.material ? g.material : DefaultMaterial();
}

// Alpha-blended and alpha-tested materials go to the front of the list.
bool LeadsList(const Material* m) {
    return m && m->texture && (TextureAlphaSuffix(m->texture->name) & 3);
}

// Adds the part's groups to the list; false, with the list as it was, when
// one does not fit.
bool FitPart(std::vector<MaterialTotal>& list, const MeshPart& part) {
    // A later group of the part can fail after earlier ones were added, so the whole list is kept
    // for going back.
    std::vector<MaterialTotal> before = list;
    for (const MeshPartGroup& g : part.groups) {
        // A group without vertices must not use up one of the material places.
        if (g.vertexCount <= 0) continue;
        Material* m = GroupMaterial(g);
        auto it = std::find_if(list.begin(), list.end(),
                               [m](const MaterialTotal& t) { return t.material == m; });
        if (it != list.end()) {
            // The limit itself still fits: 5000 vertices held and 120 more make 5120 and pass, 121
            // more are refused.
            if (it->vertices + g.vertexCount > MaxMaterialVertices) {
                list = before;
                return false;
            }
            it->vertices += g.vertexCount;
            // Moves this entry to the front and shifts those before it by one, so A B C with a hit
            // on C becomes C A B. The vertices are added beforehand because afterwards the
            // iterator points at another entry.
            if (LeadsList(m)) std::rotate(list.begin(), it, it + 1);
            continue;
        }
        // Only a new material needs a place in the list; a part whose materials are all listed can
        // still join a mesh that holds 32.
        if (int(list.size()) >= MaxMeshMaterials || g.vertexCount > MaxMaterialVertices) {
            list = before;
            return false;
        }
        if (LeadsList(m))
            list.insert(list.begin(), {m, g.vertexCount});
        else
            list.push_back({m, g.vertexCount});
    }
    return true;
}

// The generation loops take the indices below this count, which relies on the layout objects
// standing last in the object list: 500 objects with 20 of the layout give 0 to 479.
int FileObjectCount(const TrackWorld* w) {
    return std::max(0, w->objectCount - w->layoutObjectCount);
}

// Puts the cursor at the start of a pass; the caller sets the pass number first. Phase 0 collects
// placed objects, phase 1 curved surfaces. Without library entries, or with any simple track
// choice, phase 0 is left out.
void StartPass(TrackWorld* w) {
    WorldMeshes& m = w->meshes;
    m.position = 0;
    m.phase = w->duplicators.empty() || Config.simpleTrack != 0 ? 1 : 0;
    m.passFinished = 0;
}

// The object at index if it takes part in the current phase and pass.
ModelTrackObject* PassObject(TrackWorld* w, int index) {
    const WorldMeshes& m = w->meshes;
    TrackObject* t = w->objects[index];
    if (!t || !t->HasModel()) return nullptr;
    auto* o = static_cast<ModelTrackObject*>(t);
    // The pass number is the level being merged. An object without distance levels counts as
    // having one and joins pass 0 only; one with three levels joins passes 0, 1 and 2.
    int levels = o->distanceLevels ? o->levelCount : 1;
    if (levels <= m.pass) return nullptr;
    if (m.phase == 0) {
        if (t->TypeCode() != ObjectPlaced) return nullptr;
        if (static_cast<PlacedObject*>(t)->flagWord & PlacedStartLight) return nullptr;
        return o;
    }
    if (t->TypeCode() != ObjectCurvedSurface) return nullptr;
    // Simple track 1 merges just the surfaces that count towards the world's extent.
    if (Config.simpleTrack == 1 && !t->ExtendsExtent()) return nullptr;
    return o;
}

// The type is checked before the cast. The part still belongs to the object, so the pointer ends
// with the next FreeModelMeshPart. Null also stands for a part that was built without vertices.
MeshPart* BuiltPart(ModelTrackObject* o) {
    if (!o->meshPart || o->meshPart->Type() != 2) return nullptr;
    auto* part = static_cast<MeshPart*>(o->meshPart.get());
    return part->vertices.empty() ? nullptr : part;
}

void Label(TrackWorld* w, int text) {
    SetLoaderLabel(w, UiTexts[text]);
}

// Gathers the texture names for PreloadTextures from the track materials, the library's 3D objects
// and the trees' leaves, and puts the preload cursor back to the start.
void CollectPreloadNames(TrackWorld* w) {
    WorldMeshes& m = w->meshes;
    m.preload.clear();
    m.preloadPosition = 0;
    bool full = false;
    auto add = [&](const char* name) {
        if (!name || !name[0]) return;
        // Names are compared without regard to case, and before the limit is tested, so a repeated
        // name neither takes a place nor raises the message.
        for (const std::string& s : m.preload)
            if (strcasecmp(s.c_str(), name) == 0) return;
        if (int(m.preload.size()) >= MaxPreloadTextures) {
            // The flag keeps the message to one per collection, however many names are left over.
            if (!full) UiMessageError("Too many textures");
            full = true;
            return;
        }
        m.preload.emplace_back(name);
    };
    for (const TrackMaterial& t : w->materials.list)
        if (t.flags & 4) add(t.texture);
    // "s_sky" and "s_env" stand for the world's own environment and reflection maps, not for
    // textures to be found by name, so they stay out of the list.
    for (const Duplicator& d : w->duplicators) {
        if (d.kind != 0 || !d.object) continue;
        for (const Object3DTexture& t : d.object->textures)
            if (strcasecmp(t.name, "s_sky") != 0 && strcasecmp(t.name, "s_env") != 0) add(t.name);
    }
    // The leaf kinds are marked first and named afterwards, so a forest of one kind adds one name:
    // kind 2 gives "LEAF2ATEST". Kinds outside 0 to 3 are passed over.
    bool kinds[4] = {};
    for (int i = 0; i < w->objectCount; ++i) {
        if (w->objects[i]->TypeCode() != ObjectTree) continue;
        int kind = static_cast<TreeObject*>(w->objects[i])->leafTexture;
        if (kind >= 0 && kind < 4) kinds[kind] = true;
    }
    for (int k = 0; k < 4; ++k) {
        char name[16];
        snprintf(name, sizeof name, "LEAF%dATEST", k);
        if (kinds[k]) add(name);
    }
}

// A small quad in the bottom right corner of the screen.
void CornerQuad(Material* material, float u1, uint32_t colour) {
    float w = float(RenderDev.width), h = float(RenderDev.height);
    Batch2DBegin(material);
    uint32_t a = Batch2DVertexPx(w - 4, h - 4, 0, 0, colour);
    uint32_t b = Batch2DVertexPx(w, h - 4, u1, 0, colour);
    uint32_t c = Batch2DVertexPx(w, h, u1, u1, colour);
    uint32_t d = Batch2DVertexPx(w - 4, h, 0, u1, colour);
    Batch2DQuad(a, b, c, d);
    Batch2DFlush();
}

// Draws with every listed texture once so that the device holds it before
// the race needs it. Returns true when the list is done.
bool PreloadTextures(TrackWorld* w) {
    WorldMeshes& m = w->meshes;
    // With nothing to draw on, the list is declared done, so that loading goes on instead of
    // waiting for a device or a drawn frame.
    if (!StartMode.graphics || RenderDev.state != DeviceState::Created || Frame.skip) {
        m.preloadPosition = int(m.preload.size());
        return true;
    }
    if (!Frame.begun) BeginFrame();
    CornerQuad(nullptr, 1, 0xFF404040);
    while (m.preloadPosition < int(m.preload.size())) {
        // The cursor moves on before the texture is drawn, so a name that finds no material is
        // passed over and the next slice resumes behind it.
        const char* name = m.preload[size_t(m.preloadPosition++)].c_str();
        Material* material = MaterialFindByName(name, 0, 0, 0, 0, nullptr);
        // A width of 0 would divide by zero below. The quad spans 1 / width of the texture, a
        // single texel across: 1/256 for a width of 256.
        if (material && material->texture && material->texture->width)
            CornerQuad(material, 1.0f / float(material->texture->width), 0xFFFFFFFF);
        // Tested after the draw, so even a call with a spent budget gets one texture further.
        if (WorkBudget.Spent()) break;
    }
    return m.preloadPosition >= int(m.preload.size());
}

void Finish(TrackWorld* w) {
    w->meshes.preload.clear();
    w->meshes.state = 0;
    Label(w, TX_3a_fnshload);
}

} // namespace

// Gathers objects from the cursor in w->meshes until the mesh is full or the pass ends, then
// creates the mesh and copies them in. The accepted objects keep their built parts until the copy,
// because the mesh is set up with its final material and object counts. The next call carries on
// at the same cursor.
void BuildWorldMesh(TrackWorld* w) {
    WorldMeshes& m = w->meshes;
    std::vector<ModelTrackObject*> objects;
    std::vector<MaterialTotal> list;
    const int fileObjects = FileObjectCount(w);
    while (!m.passFinished && int(objects.size()) < MaxMeshObjects) {
        if (m.position >= fileObjects) {
            // Going from placed objects to curved surfaces does not close the mesh, so one mesh
            // can hold both.
            if (m.phase == 0) {
                m.phase = 1;
                m.position = 0;
                continue;
            }
            // Ends the collecting only; the objects gathered so far still become the last mesh of
            // the pass below.
            m.passFinished = 1;
            break;
        }
        ModelTrackObject* o = PassObject(w, m.position);
        if (!o) {
            ++m.position;
            continue;
        }
        // Freed first so that the part BuiltPart finds is the one built for this pass's level.
        o->FreeModelMeshPart();
        BuildModelLevel(*o, m.pass, 0);
        MeshPart* part = BuiltPart(o);
        // Under simple track 1, surfaces with a draw pass other than 0 are not merged.
        bool offered = part && !(m.phase == 1 && Config.simpleTrack == 1 && o->drawPass != 0);
        if (!offered) {
            o->FreeModelMeshPart();
            ++m.position;
            continue;
        }
        if (!FitPart(list, *part)) {
            o->FreeModelMeshPart();
            // An object that does not fit even an empty mesh is drawn by
            // itself; any other is tried again for the next mesh.
            if (objects.empty()) {
                ++m.position;
                continue;
            }
            break;
        }
        objects.push_back(o);
        ++m.position;
    }
    // The rest of a pass may hold nothing to merge; then no mesh is made and the count stays.
    if (objects.empty() || list.empty()) return;
    char name[32];
    snprintf(name, sizeof name, "World%d", m.count);
    Mesh* mesh = MeshCreate(name);
    // All groups get their materials before any object is added, since AddModelToWorldMesh finds
    // its group by material.
    MeshInitGroups(mesh, int(list.size()), int(objects.size()));
    // The vertices carry the colours their builders lit them with.
    for (size_t i = 0; i < list.size(); ++i)
        MeshSetGroupMaterial(mesh, int(i), list[i].material, 10);
    // The slots record m.count, the index the mesh takes in the list when the count is raised
    // below.
    for (ModelTrackObject* o : objects) {
        AddModelToWorldMesh(w, o, mesh, m.count, m.pass);
        o->FreeModelMeshPart();
    }
    MeshFinish(mesh, true);
    // There is no bound test here: the caller has to stop once the count reaches MaxWorldMeshes,
    // as GenerateWorldMeshes does after each mesh.
    m.list[m.count++] = mesh;
}

void AddModelToWorldMesh(TrackWorld*, ModelTrackObject* o, Mesh* mesh, int meshIndex, int level) {
    // A refused level leaves the slot as it was, so the object is not taken for merged at that
    // level.
    if (level < 0 || level >= o->levelCount || level > 3) return;
    MeshPart* part = BuiltPart(o);
    ModelLevelSlot& slot = o->slots[level];
    slot.mergedMesh = meshIndex;
    slot.meshObject = MeshBeginObject(mesh);
    // The part holds its groups' vertices and triangles one after another, while triangle corners
    // count from the part's first vertex. With 24 vertices and 12 triangles in the first group,
    // the second starts at vertex 24 and triangle 12, and its corner 30 is local vertex 6.
    int firstVertex = 0, firstTriangle = 0;
    for (const MeshPartGroup& g : part ? part->groups : std::vector<MeshPartGroup>{}) {
        MeshGroup* group = g.triangleCount > 0 ? MeshFindGroup(mesh, GroupMaterial(g)) : nullptr;
        if (group) {
            GroupReserve(group, g.triangleCount, g.vertexCount);
            // Maps a local vertex number to its number in the mesh group, which already holds the
            // vertices of earlier objects.
            std::vector<int> index(size_t(std::max(g.vertexCount, 0)));
            for (int i = 0; i < g.vertexCount; ++i) {
                const MeshPartVertex& v = part->vertices[size_t(firstVertex + i)];
                SceneVertex s;
                s.x = FixedToFloat(v.position.x);
                s.y = FixedToFloat(v.position.y);
                s.z = FixedToFloat(v.position.z);
                s.nx = v.normal[0], s.ny = v.normal[1], s.nz = v.normal[2];
                s.u = v.u, s.v = v.v;
                s.diffuse = v.litColour;
                s.specular = v.ambientColour;
                index[size_t(i)] = GroupAddVertex(group, s);
            }
            for (int t = firstTriangle; t < firstTriangle + g.triangleCount; ++t) {
                const int32_t* c = part->triangles[size_t(t)].corner;
                int k[3];
                bool inside = true;
                // A triangle with a corner outside its group's vertices is dropped, as the index
                // table has no entry for it.
                for (int j = 0; j < 3; ++j) {
                    k[j] = c[j] - firstVertex;
                    inside = inside && k[j] >= 0 && k[j] < g.vertexCount;
                }
                // The second and third corners change places, so triangles are wound the other way
                // round than in the part.
                if (inside)
                    GroupAddTriangle(group, index[size_t(k[0])], index[size_t(k[2])],
                                     index[size_t(k[1])]);
            }
        }
        // Skipped groups advance the offsets too, or the groups after them would read the wrong
        // vertices.
        firstVertex += g.vertexCount;
        firstTriangle += g.triangleCount;
    }
    MeshEndObject(mesh);
}

// The slots refer to the meshes by index, so they are cleared along with the list. Generation
// under way is called off: its state returns to 0 and a loader at stage 16 leaves that stage.
void FreeWorldMeshes(TrackWorld* w) {
    WorldMeshes& m = w->meshes;
    for (int i = 0; i < m.count; ++i) MeshDestroy(m.list[i]);
    m.count = 0;
    m.state = 0;
    m.preload.clear();
    ForgetMergedMeshes(w);
    if (w->stage == 16) w->stage = 0;
}

void ApplySimpleTrack(TrackWorld* w) {
    if (!w || IsWorldLoading(w)) return;
    FreeWorldMeshes(w);
    if (Config.simpleTrack != 2 && w->buildMeshes) RebuildWorldMeshes(w, 0);
}

// Slots use -1 for "not merged" because 0 is the index of the first mesh.
void ForgetMergedMeshes(TrackWorld* w) {
    for (int i = 0; i < w->objectCount; ++i) {
        if (!w->objects[i] || !w->objects[i]->HasModel()) continue;
        for (ModelLevelSlot& s : static_cast<ModelTrackObject*>(w->objects[i])->slots)
            s.mergedMesh = -1;
    }
}

// Runs through states 1 to 6, at most one state change a call, with m.position as the cursor that
// survives between calls. States 1 to 3 apply the light, drop old parts and merge; 4 builds the
// parts of unmerged objects; 5 and 6 preload textures.
int GenerateWorldMeshes(TrackWorld* w) {
    WorldMeshes& m = w->meshes;
    auto due = [] { return WorkBudget.Spent(); };
    const int fileObjects = FileObjectCount(w);
    switch (m.state) {
    case 1:
        // The light comes first because the built vertices carry lit colours, which the merged
        // meshes then keep.
        ApplyLightScheme(w, w->rebuildLightMap);
        m.position = 0;
        m.state = 2;
        return 0;
    case 2:
        // With nothing to merge, the work goes straight to building the objects' own parts.
        if (Config.simpleTrack == 2 || fileObjects == 0) {
            Label(w, TX_3a_prgprelo);
            m.position = 0;
            m.state = 4;
            return 0;
        }
        while (m.position < fileObjects) {
            TrackObject* t = w->objects[m.position++];
            if (t->HasModel()) static_cast<ModelTrackObject*>(t)->FreeModelMeshPart();
            // The cursor has already moved on, so each call frees at least one part while objects
            // remain; the other object loop below works the same way.
            if (due()) return 0;
        }
        m.pass = 0;
        StartPass(w);
        SetLoaderLabel(w, "Generating");
        m.state = 3;
        return 0;
    case 3:
        // At least one mesh is attempted a call, whatever the budget.
        do {
            BuildWorldMesh(w);
            // A full list ends merging early. Objects whose level 0 was not reached get parts of
            // their own in state 4.
            if (m.count >= MaxWorldMeshes) {
                UiMessageError("MAX MESHES");
                Label(w, TX_3a_prgprelo);
                m.position = 0;
                m.state = 4;
                return 0;
            }
            if (m.passFinished) {
                // Four passes, levels 0 to 3, each over all the file's objects again.
                if (++m.pass > 3) {
                    char text[32];
                    snprintf(text, sizeof text, "Meshes : %d", m.count);
                    LogLine(text);
                    Label(w, TX_3a_prgprelo);
                    m.position = 0;
                    m.state = 4;
                    return 0;
                }
                LogLine("Next LOD");
                StartPass(w);
            }
        } while (!due());
        return 0;
    case 4:
        while (m.position < fileObjects) {
            TrackObject* t = w->objects[m.position++];
            if (!t->HasModel()) continue;
            auto* o = static_cast<ModelTrackObject*>(t);
            // Objects already merged at level 0 need no part of their own here; building the
            // others now spares the first drawn frame that work.
            if (o->slots[0].mergedMesh < 0 && !o->meshPart) BuildModelLevel(*o, 0, 0);
            if (due()) return 0;
        }
        m.state = 5;
        return 0;
    case 5:
        CollectPreloadNames(w);
        if (m.preload.empty()) {
            Finish(w);
            return 1;
        }
        m.state = 6;
        return 0;
    case 6:
        if (!PreloadTextures(w)) return 0;
        Finish(w);
        return 1;
    default:
        // State 0 or an unknown one reports finished, so the loader does not wait for work that
        // was never started.
        Finish(w);
        return 1;
    }
}
