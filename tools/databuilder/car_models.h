#pragma once
// The car models "data\veh\<model code>.vob", read back after writing.

bool WriteCarModels();
