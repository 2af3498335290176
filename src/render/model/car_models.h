#pragma once
// The built-in car models: the 3D objects of the car model codes
// (CarModelCodes, core/base/car_table.h) read from "data\veh\<code>.vob",
// which the cars take their bodies from by model code. Only the objects are
// loaded: their textures depend on the car's skin, which the car drawing
// chooses when it builds a car's meshes.
//
// Program lifetime: loaded once by LoadCarModels, freed by FreeCarModels
// (after the drawing has freed its meshes).

struct Object3D;

// Loads every model. Null when all loaded; else the path of the model that
// could not be read, with everything freed again.
const char* LoadCarModels();
void FreeCarModels();
// The loaded 3D object of a car model by its two-letter code, compared with
// case; null when unknown or not loaded.
const Object3D* FindBuiltInObject(const char* modelCode);
// The loaded object of model index i (the order of CarModelCodes); null when
// it is not loaded.
Object3D* CarModelObject(int i);
