/*
 * Connects the cars' effect hooks to the tyre mark and smoke code, and clears and draws both
 * together. The hooks must be installed before cars can emit through them.
 */
#include "presentation/presentation.h"

#include "platform/render_states.h"
#include "presentation/driver_draw.h"
#include "presentation/smoke.h"
#include "presentation/tyre_marks.h"
#include "render/render_services.h"
#include "render/state_cache.h"
#include "vehicle/car_effects.h"
#include "vehicle/physics_object.h"

namespace {

void AddSmokeFromCar(const SmokeEmission& e) {
    AddSmokeParticle(e.position, RoundVector(e.velocity), e.startSize, e.endSize, e.colour,
                     e.lifetimeMs);
}

} // namespace

void InstallCarEffects() {
    CarEffects.addTyreMark = AddTyreMark;
    CarEffects.addSmoke = AddSmokeFromCar;
    DevAddResourceListener({ForgetDriverMeshes, RebuildDriverMeshes});
}

void ClearCarEffects() {
    ClearSmokeParticles();
    ClearTyreMarks();
}

void DrawCarEffects(int firstNode, int endNode) {
    // Both states are read before they are changed, so that the caller's values can be put back
    // after drawing.
    const uint32_t blend = WantedRenderState(rs::kAlphaBlendEnable);
    const uint32_t zWrite = WantedRenderState(rs::kZWriteEnable);
    SetRenderStateCached(rs::kAlphaBlendEnable, 1);
    // Without depth writes, blended marks and smoke don't hide what is drawn behind them later.
    SetRenderStateCached(rs::kZWriteEnable, 0);
    DrawTyreMarks(firstNode, endNode);
    DrawSmokeParticles();
    SetRenderStateCached(rs::kZWriteEnable, zWrite);
    SetRenderStateCached(rs::kAlphaBlendEnable, blend);
}
