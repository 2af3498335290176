// libFuzzer target for the human file: the input is a whole file (magic,
// version and body). A file the reader accepts must give body models of more
// than 30 rig blocks whose joints name their blocks, parts that name a body
// model, and rigs that build.
#include "core/base/tagged_stream.h"
#include "presentation/humans.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TaggedStream s;
    int version = 0;
    if (!OpenTaggedBlock(s, data, size, HumanFileMagic, version, HumanFileVersion)) return 0;
    HumanSystem humans;
    if (!ReadHumanFile(humans, s, version)) return 0;
    humans.loaded = true;
    for (const auto& model : humans.models) {
        if (model->RigBlockCount() < MinimumRigBlocks) abort();
        for (const BodyJointDef& j : model->joints)
            if (j.blockA < 0 || j.blockB < 0 || j.blockA >= int(model->blocks.size()) ||
                j.blockB >= int(model->blocks.size()))
                abort();
    }
    for (const auto& part : humans.parts)
        if (part->bodyModel < 0 || part->bodyModel >= int(humans.models.size())) abort();
    BuildHumans(humans);
    for (size_t i = 0; i < humans.models.size(); ++i)
        if (humans.rigs[i].blockCount != humans.models[i]->RigBlockCount()) abort();
    FreeHumans(&humans);
    return 0;
}
