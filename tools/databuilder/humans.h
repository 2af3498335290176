#pragma once
// The driver figure: data\hmn\hmn.hmn (one seated body model of box blocks
// with its steering animation and a body part skinned to it) and the helmet,
// data\hmn\helmet.kqe.

struct BodyModel;

// The seated body model the file holds (blocks, joints, animations) with its
// pose records: standing, cheering, pointing left and right, and seated.
void MakeDriverBody(BodyModel& model);
bool WriteHumans();
