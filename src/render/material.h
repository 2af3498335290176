#pragma once
// Materials as the device layer and the batches see them: a texture, an
// optional second texture and four mode bytes, the default material and the
// current material of the last draw set-up.

#include <cstdint>

struct Texture;

struct Material {
    Texture* texture = nullptr;
    Texture* texture2 = nullptr;
    uint8_t additivePass = 0;      ///< mode byte 12
    uint8_t preLit = 0;            ///< mode byte 13
    uint8_t doubledModulation = 0; ///< mode byte 14: stage 0 modulate x 2
    uint8_t generatedUv = 0;       ///< mode byte 15
};

Material* DefaultMaterial();
Material* CurrentMaterial();
void SetCurrentMaterial(Material* material);
void ForgetCurrentMaterial();
// Unbinds every stage texture and forgets the current material.
void ClearCurrentMaterial();
// Creates the default material (no texture, mode bytes 0, 1, 0, 0).
void MaterialCreateDefault();
void MaterialFreeAll(bool recreateDefault);
// Makes the material current for a draw of the given vertex format: colour
// operation, its texture (or none with alpha test off).
void MaterialApply(Material* material, uint32_t formatCode);
