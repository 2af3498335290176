#pragma once
// Car presentation as the program core and the render engine see it.

void ClearSmokeParticles();
// The cars' tyre marks and smoke: the car step's effects are filled at
// start-up; both are cleared when a race starts and drawn over the scene
// (tyre marks of the path nodes in [firstNode, endNode), both 0 for all).
void InstallCarEffects();
void ClearCarEffects();
void UpdateSmokeParticles();
void DrawCarEffects(int firstNode, int endNode);

void LoadHelmet();
void FreeHelmet();

#include "render/render_services.h"

#include <cstdint>

class PlacedObject;
struct FixedTransform;

// The knocked track objects of the physics scene: how many movable bodies it
// has, and body `index`'s placed object and pose (the body's orientation and
// position) when the object is displaced and not restorable; else false.
int KnockedObjectCount();
bool KnockedObjectPose(int index, PlacedObject*& object, FixedTransform& pose);

// Fills at most max entries, least needed first; returns the count.
int ListSkinsInUse(SkinInUse* list, int max);
// Gives the helmet its textures again after the reflection texture changed.
void ReapplyHelmetTextures();
