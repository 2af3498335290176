#pragma once
// What the toolkit's drawing needs of the text drawing, the character set and
// the panel textures.

#include "ui/charset.h"
#include "ui/text.h"

#include <cstdint>

struct Material;
