#pragma once
// Vertex shaders of scene drawing: a drawing type (0..16) names the job and the
// material variant (1 pre-lit + 2 doubled) its colour form; the text is put
// together from fixed fragments, created on the device on first use and cached.

#include "platform/render_device.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int kVertexShaderTypes = 32;
constexpr int kVertexShaderVariants = 4;

// Handles (or, after a failure, the fixed-function format code) by type and
// variant; 0 until first used. Reset when the device releases its resources.
extern uint32_t VertexShaderCache[kVertexShaderTypes][kVertexShaderVariants];

// The shader text of a drawing type; `fog` is the fog state when it is made.
std::string GenerateVertexShaderText(int type, int variant, bool fog);
// The vertex type a drawing type's shader reads.
uint32_t VertexTypeForShader(int type, int variant);
std::vector<platform::VertexElement> ShaderDeclaration(uint32_t formatCode);
// The shader's handle, or the format code of the vertex type when the device
// does not take the text (logged: "Could not compile vertex shader" or
// "Could not create vertex shader").
uint32_t CreateVertexShaderFromText(const std::string& text,
                                    const std::vector<platform::VertexElement>& declaration,
                                    uint32_t vertexType);
void SelectVertexShader(int type, bool preLit, bool doubled);
void ReleaseVertexShaderCache();
