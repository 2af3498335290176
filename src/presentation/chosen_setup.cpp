#include "presentation/chosen_setup.h"

#include "core/base/config.h"
#include "core/base/file_helpers.h"
#include "render/model/colour_config.h"
#include "vehicle/car_setup.h"

#include <cstdio>
#include <cstring>

namespace {

// One of the two choices: its selection and name in the configuration.
struct Choice {
    int& selection;
    char* name;
};

// The file of a named choice into path; false for no car code or a name that
// cannot be a file name.
bool ChoicePath(char* path, size_t size, const char* folder, const char* code, const char* name,
                const char* extension) {
    if (!code || !code[0] || !NameFitsFileName(name) || std::strlen(name) > 15) return false;
    int n = std::snprintf(path, size, "data\\%s\\%s_%s.%s", folder, code, name, extension);
    return n > 0 && size_t(n) < size;
}

template <class Record, class Reader>
int LoadChoice(Choice choice, Record& out, const char* code, const char* folder,
               const char* extension, Reader read) {
    out = Record{};
    if (choice.selection != -1) {
        choice.name[0] = 0;
        return 0;
    }
    char path[96];
    bool named = code && code[0];
    if (named && ChoicePath(path, sizeof path, folder, code, choice.name, extension) &&
        read(out, path))
        return 0;
    out = Record{};
    choice.selection = 0;
    choice.name[0] = 0;
    return named ? 1 : 0;
}

} // namespace

int LoadCarSetupFile(CarSetup& out, const char* carCode) {
    return LoadChoice(Choice{Config.setupIndex, Config.setupName}, out, carCode, "setups", "set",
                      [](CarSetup& s, const char* path) { return LoadCarSetup(s, path) != 0; });
}

int LoadCarColoursFile(ColourConfig& out, const char* carCode) {
    return LoadChoice(Choice{Config.coloursIndex, Config.coloursName}, out, carCode, "colours",
                      "col", LoadColourConfig);
}
