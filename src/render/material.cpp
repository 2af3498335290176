/*
 * Keeps one shared Material per distinct combination of textures and mode bytes, held by pointer
 * in an ordered set. Lookups build a key on the stack and search by value, creation falls back to
 * an equal member when there is one, and the setters take a member out while its key changes. Two
 * more pointers, to the default and the current material, refer to materials without owning them,
 * so code that frees a material has to clear them. MaterialApply turns a material into cached
 * stage states for the next draw.
 */
#include "render/material.h"

#include "platform/render_device.h"
#include "render/state_cache.h"
#include "render/texture.h"

#include <functional>
#include <set>
#include <tuple>

namespace {

// Orders by the contents behind the pointers, not by address, so find and insert treat two
// separate objects with equal fields as the same element. The temporary byte takes no part.
struct MaterialPtrLess {
    bool operator()(const Material* a, const Material* b) const { return MaterialLess(*a, *b); }
};

std::set<Material*, MaterialPtrLess> materials;
Material* defaultMaterial = nullptr;
Material* currentMaterial = nullptr;

// The mode bytes come in the order 14, 12, 13, 15, and the compiler cannot catch a swap because
// all four have one type.
Material Key(Texture* texture, uint8_t b14, uint8_t b12, uint8_t b13, uint8_t b15,
             Texture* texture2) {
    Material m;
    m.texture = texture;
    m.texture2 = texture2;
    m.doubledModulation = b14;
    m.additivePass = b12;
    m.preLit = b13;
    m.generatedUv = b15;
    return m;
}

} // namespace

bool MaterialLess(const Material& a, const Material& b) {
    // std::less gives a total order over unrelated pointers, which the built-in < does not
    // promise.
    std::less<const Texture*> before;
    if (a.texture != b.texture) return before(a.texture, b.texture);
    if (a.texture2 != b.texture2) return before(a.texture2, b.texture2);
    return std::tie(a.doubledModulation, a.additivePass, a.preLit, a.generatedUv) <
           std::tie(b.doubledModulation, b.additivePass, b.preLit, b.generatedUv);
}

Material* MaterialCreate(Texture* texture, uint8_t b14, uint8_t b12, uint8_t b13, uint8_t b15,
                         Texture* texture2) {
    Material* m = new Material(Key(texture, b14, b12, b13, b15, texture2));
    // insert leaves the set unchanged when an equal member exists and returns its position; the
    // new object is then dropped and the caller shares the existing one.
    auto [it, added] = materials.insert(m);
    if (added) return m;
    m->temporary = 1;
    delete m;
    return *it;
}

Material* MaterialFind(Texture* texture, uint8_t b14, uint8_t b12, uint8_t b13, uint8_t b15,
                       Texture* texture2) {
    Material key = Key(texture, b14, b12, b13, b15, texture2);
    key.temporary = 1;
    auto it = materials.find(&key);
    return it == materials.end() ? nullptr : *it;
}

Material* MaterialFindByName(const char* name, uint8_t b14, uint8_t b12, uint8_t b13, uint8_t b15,
                             Texture* texture2) {
    Texture* texture = nullptr;
    if (name && name[0]) {
        texture = TexFind(name);
        // Going on with a null texture would find an untextured material instead of reporting the
        // unknown name.
        if (!texture) return nullptr;
    }
    return MaterialFind(texture, b14, b12, b13, b15, texture2);
}

Material* MaterialGet(const char* name, uint8_t b14, uint8_t b12, uint8_t b13, uint8_t b15,
                      int detailClass, Texture* texture2) {
    TexLoad.errorState = 0;
    Texture* texture = name && name[0] ? TexGet(name, detailClass) : nullptr;
    if (Material* m = MaterialFind(texture, b14, b12, b13, b15, texture2)) return m;
    return MaterialCreate(texture, b14, b12, b13, b15, texture2);
}

int MaterialDelete(Texture* texture) {
    for (auto it = materials.begin(); it != materials.end(); ++it) {
        if ((*it)->texture != texture) continue;
        // The pointer is copied first because erase invalidates the iterator, and returning
        // straight away keeps the loop from stepping it. Other materials with this texture stay in
        // the set.
        Material* m = *it;
        materials.erase(it);
        if (m == currentMaterial) currentMaterial = nullptr;
        if (m == defaultMaterial) defaultMaterial = nullptr;
        delete m;
        return 1;
    }
    return 0;
}

void MaterialRemoveFromSet(Material* material) {
    auto it = materials.find(material);
    // find matches by contents, so the address is compared too: a material outside the set must
    // not evict an equal member.
    if (it != materials.end() && *it == material) materials.erase(it);
}

void MaterialInit(Material* material, Texture* texture, uint8_t b14, uint8_t b12, uint8_t b13,
                  uint8_t b15, Texture* texture2) {
    *material = Key(texture, b14, b12, b13, b15, texture2);
}

void MaterialRelease(Material* material) {
    if (!material || material->temporary) return;
    MaterialRemoveFromSet(material);
    material->temporary = 1;
    if (material == currentMaterial) currentMaterial = nullptr;
}

void MaterialSetSecondTexture(Material* material, Texture* texture2) {
    bool member = materials.count(material) && *materials.find(material) == material;
    // A member leaves the set before its key changes, since altering an ordering field in place
    // would break the sort order that later searches rely on.
    if (member) materials.erase(material);
    material->texture2 = texture2;
    if (member) materials.insert(material);
}

void MaterialSetTexture(Material* material, Texture* texture) {
    bool member = materials.count(material) && *materials.find(material) == material;
    if (member) materials.erase(material);
    material->texture = texture;
    if (member) materials.insert(material);
}

int MaterialCount() {
    return int(materials.size());
}

Material* DefaultMaterial() {
    return defaultMaterial;
}
Material* CurrentMaterial() {
    return currentMaterial;
}
void SetCurrentMaterial(Material* material) {
    currentMaterial = material;
}
void ForgetCurrentMaterial() {
    currentMaterial = nullptr;
}

void ClearCurrentMaterial() {
    TexUnbindAll();
    currentMaterial = nullptr;
}

void MaterialCreateDefault() {
    // Only byte 13 is 1, so the default material is pre-lit and VertexTypeForMaterial gives 10 for
    // it.
    defaultMaterial = MaterialCreate(nullptr, 0, 0, 1, 0, nullptr);
}

void MaterialFreeAll(bool recreateDefault) {
    ClearCurrentMaterial();
    // Neither this loop nor clear compares elements, so the set may briefly hold freed pointers; a
    // find or insert between the two would read freed memory.
    for (Material* m : materials) delete m;
    materials.clear();
    defaultMaterial = nullptr;
    if (recreateDefault) MaterialCreateDefault();
}

void MaterialFreeAllFinal() {
    MaterialFreeAll(false);
}

void MaterialApply(Material* m, uint32_t formatCode) {
    // The material must not be null, as its fields are read below. Its second texture is not bound
    // here.
    currentMaterial = m;
    SetVertexShaderCached(formatCode);
    // One stage, the texture times the vertex colour, whatever a mesh drawn
    // before (the sky's plain colours, a light pass) left in the stages.
    SetStageStateCached(0, tss::kColorOp, m->doubledModulation ? top::kModulate2x : top::kModulate);
    SetStageStateCached(0, tss::kColorArg1, targ::kTexture);
    SetStageStateCached(0, tss::kColorArg2, targ::kDiffuse);
    SetStageStateCached(0, tss::kAlphaOp, top::kModulate);
    SetStageStateCached(0, tss::kAlphaArg1, targ::kTexture);
    SetStageStateCached(0, tss::kAlphaArg2, targ::kDiffuse);
    SetStageStateCached(1, tss::kColorOp, top::kDisable);
    SetStageStateCached(1, tss::kAlphaOp, top::kDisable);
    if (m->texture) {
        TexApply(m->texture, 0);
    } else {
        TexBind(0, nullptr);
        SetRenderStateCached(rs::kAlphaTestEnable, 0);
    }
}
