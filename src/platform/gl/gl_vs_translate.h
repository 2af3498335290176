#pragma once
// The vertex shader language of the engine (version 1.1 assembly) turned into a
// GLSL vertex shader that feeds the generated fixed-function fragment shaders.
//
// Registers: inputs v0..v15 (those of the declaration are vertex attributes at
// the location of their number, the others read (0, 0, 0, 1)), temporaries
// r0..r11 (start at 0), constants c0..c95 (the uniform array `c`), outputs
// oPos, oD0, oD1, oT0..oT7 and oFog. Instructions: mov, add, sub, mul, mad,
// min, max, slt, sge, dp3, dp4, rcp, rsq and m4x4, each with a destination
// write mask and source swizzles and negation.

#include "platform/render_device.h"

#include <string>
#include <vector>

namespace platform::gl {

// False with a one-line reason ("line 3: unknown instruction 'lit'") when the
// text is not a shader of that language.
bool TranslateVertexShader(const std::string& text, const std::vector<VertexElement>& declaration,
                           std::string& glsl, std::string& error);

} // namespace platform::gl
