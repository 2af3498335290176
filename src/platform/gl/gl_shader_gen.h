#pragma once
// GLSL generated for the fixed-function pipeline: the vertex format, the
// texture stages, alpha test and fog make up a key; each key gets one program.

#include <compare>
#include <cstdint>
#include <string>

namespace platform::gl {

constexpr int kMaxStages = 8;

struct StageKey {
    uint32_t colourOp = 1, colourArg1 = 2, colourArg2 = 1, colourArg0 = 1;
    uint32_t alphaOp = 1, alphaArg1 = 2, alphaArg2 = 1, alphaArg0 = 1;
    uint32_t texCoordIndex = 0;
    bool textured = false; ///< a texture is bound; without one the texture reads white
    auto operator<=>(const StageKey&) const = default;
};

struct FixedFunctionKey {
    uint32_t vertexFormat = 0;
    int stageCount = 0; ///< stages up to the first disabled colour operation
    StageKey stages[kMaxStages];
    uint32_t alphaFunc = 0; ///< 0: no alpha test
    bool fog = false;
    uint32_t fogMode = 3;  ///< fogmode: exponential, squared exponential or linear
    bool fogTable = false; ///< the fog factor of each pixel's depth, else of each vertex's
    bool specular = false;
    auto operator<=>(const FixedFunctionKey&) const = default;
};

std::string VertexShaderText(const FixedFunctionKey& key);
std::string FragmentShaderText(const FixedFunctionKey& key);

// Vertex format helpers: byte offsets of each element, 0 when absent.
struct VertexLayout {
    bool rhw = false;
    int diffuse = -1, specular = -1, normal = -1;
    int texCount = 0;
    int tex = 0; ///< offset of the first texture set
};
VertexLayout LayoutOf(uint32_t vertexFormat);

} // namespace platform::gl
