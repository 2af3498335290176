/*
 * Defines SaveCustomView with an empty body, so calls change nothing.
 */
#include "core/program/pending.h"

#include "ui/font_textures.h"

void SaveCustomView() {}
