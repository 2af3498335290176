#pragma once
// The mesh trees and hulls of the built-in car models (render/model/car_models.h).
//
// Program lifetime: built once at start-up after the models load, freed at
// shut-down before the models are.

// Builds every loaded model's mesh tree (textures only with a device) and its
// hull, whose report goes to the log.
void BuildCarModelMeshes();
void FreeCarModelMeshes();
