#pragma once
// Texture lookup as the 3D object code sees it.

struct Material;

// The material of a special texture name ("s_mirr", the six clock faces and,
// with plates, "s_plate" and "s_plate_atest"), compared without regard to
// case; null for any other name.
Material* FindSpecialTexture(const char* name, int withPlates);
