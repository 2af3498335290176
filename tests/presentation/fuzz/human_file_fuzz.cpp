// libFuzzer target for the human file: the input is a whole file (magic,
// version and body). A file the reader accepts must give body models of more
// than 30 rig blocks whose joints name their blocks, parts that name a body
// model, and rigs that build. Each body is then posed as a driver is: its
// steering animation at full lock both ways and straight, the head turned by
// the widest look.
#include "core/base/tagged_stream.h"
#include "presentation/driver_pose.h"
#include "presentation/humans.h"
#include "render/mesh_object.h"

#include <algorithm>
#include <cstdlib>

namespace {

void PoseDriver(const BodyModel& model, const ObjectArray& rig) {
    FixedTransform states[kMaxBones];
    const int count = std::min(rig.blockCount, kMaxBones);
    for (float steer : {-0.6f, 0.0f, 0.6f}) {
        for (int i = 0; i < count; ++i) {
            MatrixToFixed(rig.blocks[i].orientation, states[i].m);
            states[i].t = rig.blocks[i].position;
        }
        DriverPose(model.animations[0], steer, 30, states, count);
        TurnDriverHead(states, count, 3.1f * steer, 1.5f, 0);
        TurnDriverHead(states, count, -3.1f * steer, -1.5f, 1);
    }
}

} // namespace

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
    InitTrigTables();
    for (size_t i = 0; i < humans.models.size(); ++i) PoseDriver(*humans.models[i], humans.rigs[i]);
    FreeHumans(&humans);
    return 0;
}
