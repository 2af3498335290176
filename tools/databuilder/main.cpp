// Writes the default data folder into the folder named on the command line;
// with two more paths, then records the built-in demonstration replay into
// them (the replay file and its generated source).
#include "car_models.h"
#include "cars.h"
#include "charset_builder.h"
#include "core/base/ui_text.h"
#include "demo_replay.h"
#include "engines.h"
#include "help_texts.h"
#include "humans.h"
#include "knowledge.h"
#include "languages.h"
#include "lessons.h"
#include "music.h"
#include "pictures.h"
#include "platform/files.h"
#include "skins.h"
#include "sounds.h"
#include "textures.h"
#include "tracks.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // The count includes the program name: 3 means folder and font file, 5 adds the two replay
    // paths. Four is refused because the replay and its source are written as a pair.
    if (argc != 3 && argc != 5) {
        fprintf(stderr, "usage: tvn_databuilder <folder> <font file> [<demo replay> <demo "
                        "source>]\n");
        return 2;
    }
    ResetUiTexts();
    std::string root = argv[1];
    // Must come before any output, since the folder names below are relative to the root. The
    // paths in argv[2] to argv[4] are handed on unchanged after this switch.
    if (!platform::ChangeWorkingFolder(root)) {
        fprintf(stderr, "tvn_databuilder: cannot enter %s\n", root.c_str());
        return 1;
    }
    // "data" stands first because every other entry lies inside it. The music folder is absent
    // here; WriteMusic makes data\ogg itself.
    static const char* const folders[] = {
        "data",          "data\\abc",      "data\\dds",   "data\\engine",
        "data\\grids",   "data\\hmn",      "data\\knw",   "data\\language",
        "data\\layout",  "data\\misc",     "data\\mpr",   "data\\pic",
        "data\\raf",     "data\\shots",    "data\\skins", "data\\skins_dds",
        "data\\skins_x", "data\\skins_y",  "data\\sound", "data\\spr",
        "data\\veh",     "data\\views",    "data\\wld",   "data\\setups",
        "data\\colours", "data\\training", "data\\smx",
    };
    for (const char* f : folders) {
        if (!platform::MakeDirectory(f)) {
            fprintf(stderr, "tvn_databuilder: cannot create %s\n", f);
            return 1;
        }
    }
    // The || chain stops at the first writer that returns false, so later ones do not run and
    // files already written stay on disk. Exit code 1 means a failed step, 2 a wrong command line.
    if (!WriteDefaultSkins() || !WriteCarModels() || !WriteCarPreviews() || !WriteDefaultEngines())
        return 1;
    if (!WriteDefaultCars()) return 1;
    if (!WriteBuiltinTextures() || !WriteTracks() || !WriteSitePictures() || !WriteKnowledge())
        return 1;
    if (!WriteEffectSamples() || !WriteHelpTexts() || !WriteLanguages() || !WriteMusic()) return 1;
    if (!WriteDefaultLessons() || !WriteHumans()) return 1;
    if (!WriteCharacterSet(argv[2])) return 1;
    if (argc == 5 && !WriteDemoReplay(argv[3], argv[4])) return 1;
    return 0;
}
