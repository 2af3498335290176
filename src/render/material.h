#pragma once
// Materials: a texture, an optional second texture and four mode bytes; the
// unit of drawing. All materials live in one ordered set and asking for a
// material equal to a member gives the member. The default material and the
// current material of the last draw set-up are kept here too.

#include <cstdint>

struct Texture;

struct Material {
    Texture* texture = nullptr;
    Texture* texture2 = nullptr;   ///< the reflection texture of reflective materials
    uint8_t temporary = 0;         ///< 1: not (or no longer) in the set
    uint8_t additivePass = 0;      ///< mode byte 12: drawn again with additive blending
    uint8_t preLit = 0;            ///< mode byte 13: vertices carry colours, no normal
    uint8_t doubledModulation = 0; ///< mode byte 14: stage 0 modulate x 2
    uint8_t generatedUv = 0;       ///< mode byte 15: no texture coordinates
};

// Set order: texture, second texture (by address), bytes 14, 12, 13, 15.
bool MaterialLess(const Material& a, const Material& b);

// The new member, or the equal member that already exists.
Material* MaterialCreate(Texture* texture, uint8_t byte14, uint8_t byte12, uint8_t byte13,
                         uint8_t byte15, Texture* texture2);
Material* MaterialFind(Texture* texture, uint8_t byte14, uint8_t byte12, uint8_t byte13,
                       uint8_t byte15, Texture* texture2);
// Null unless a texture of the name exists (an empty name means no texture).
Material* MaterialFindByName(const char* textureName, uint8_t byte14, uint8_t byte12,
                             uint8_t byte13, uint8_t byte15, Texture* texture2);
// Never null: a failed texture load gives a material of the fallback texture
// (TexLoad.errorState tells why).
Material* MaterialGet(const char* textureName, uint8_t byte14, uint8_t byte12, uint8_t byte13,
                      uint8_t byte15, int detailClass, Texture* texture2);
// Removes and frees the first member using the texture: 1, or 0 when none.
int MaterialDelete(Texture* texture);
void MaterialRemoveFromSet(Material* material);
// Fills a material the caller keeps outside the set (temporary byte 0).
void MaterialInit(Material* material, Texture* texture, uint8_t byte14, uint8_t byte12,
                  uint8_t byte13, uint8_t byte15, Texture* texture2);
// Removes the material from the set unless it is temporary; does not free it.
void MaterialRelease(Material* material);
int MaterialCount();
// Changes a member's second texture, keeping the set in order.
void MaterialSetSecondTexture(Material* material, Texture* texture2);
// Changes a member's first texture (null: none), keeping the set in order.
void MaterialSetTexture(Material* material, Texture* texture);

Material* DefaultMaterial();
Material* CurrentMaterial();
void SetCurrentMaterial(Material* material);
void ForgetCurrentMaterial();
// Unbinds every stage texture and forgets the current material.
void ClearCurrentMaterial();
// Creates the default material (no texture, mode bytes 0, 1, 0, 0).
void MaterialCreateDefault();
void MaterialFreeAll(bool recreateDefault);
void MaterialFreeAllFinal();
// Makes the material current for a draw of the given vertex format: colour
// operation, its texture (or none with alpha test off).
void MaterialApply(Material* material, uint32_t formatCode);
