#pragma once
// The built-in ".raw" textures of "data\pic": colour files and alpha companions.

bool WriteBuiltinTextures();
