#include "render/material.h"

#include "platform/render_device.h"
#include "render/state_cache.h"
#include "render/texture.h"

namespace {

Material* defaultMaterial = nullptr;
Material* currentMaterial = nullptr;

} // namespace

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
    delete defaultMaterial;
    defaultMaterial = new Material;
    defaultMaterial->preLit = 1;
}

void MaterialFreeAll(bool recreateDefault) {
    currentMaterial = nullptr;
    delete defaultMaterial;
    defaultMaterial = nullptr;
    if (recreateDefault) MaterialCreateDefault();
}

void MaterialApply(Material* m, uint32_t formatCode) {
    currentMaterial = m;
    SetVertexShaderCached(formatCode);
    SetStageStateCached(0, tss::kColorOp, m->doubledModulation ? top::kModulate2x : top::kModulate);
    if (m->texture) {
        TexApply(m->texture, 0);
    } else {
        TexBind(0, nullptr);
        SetRenderStateCached(rs::kAlphaTestEnable, 0);
    }
}
