#include "core/program/pending.h"

#include "core/program/commands.h"
#include "ui/font_textures.h"

void InitIme() {}

void DescribeKeyboardLayout(int) {}

void ClientCommand(const char*, int, int) {}
int ChatFloodGuard(const char*, int) {
    return 1;
}

void SaveCustomView() {}
