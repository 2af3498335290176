#pragma once
// The render-state cache, fog, transforms, the default camera and the 4 x 4
// matrix helpers.
//
// Every render and texture-stage state goes through the cache: a caller queues
// the value it wants and the device receives it at the next FlushStateCache,
// only when it differs from what the device holds. The device layer captures
// the device's values after creation, flushes before every draw and at the end
// of every scene, and writes the whole cache back after a reset.
//
// Matrices are row-major float[16], row vectors multiplied on the left.

#include "platform/render_states.h"

#include <cstdint>
#include <initializer_list>

// Capture and re-apply touch only these states; callers queue no others.
bool IsCachedRenderState(uint32_t state);
bool IsCachedStageState(uint32_t state);

int StateCacheCapture();
int StateCacheRelease();
void StateCacheReapply();
uint32_t SetRenderStateCached(uint32_t state, uint32_t value);
void SetStageStateCached(uint32_t stage, uint32_t state, uint32_t value);
void FlushStateCache();
// The value the cache will have given the device after the next flush.
uint32_t WantedRenderState(uint32_t state);
uint32_t WantedStageState(uint32_t stage, uint32_t state);
// Set by StateCacheReapply; the texture filtering reads and clears it.
extern bool FilteringResetPending;

void SetVertexShaderCached(uint32_t handle);
// Also forgets the current material.
void ResetVertexShaderCache();

struct FogSettings {
    uint8_t on = 0;
    uint32_t mode = 0;   ///< 0 off, 1 colour, 2 half colour, 3 black, 4 white, 5 grey
    uint32_t colour = 0; ///< ARGB
};
// Device lifetime: the fog the device was last given.
extern FogSettings Fog;

void EnableFog(bool on);
void SetFogMode(uint32_t mode);
void SetFogRange(uint32_t colour, float start, float end);

struct Transforms {
    Transforms(); ///< every matrix identity
    float world[16], worldInverse[16], view[16], projection[16];
    float lighting[16];            ///< identity until the lightmapped camera sets it
    float worldViewProjection[16]; ///< as last loaded into constants 0..3 (transposed)
    float viewWidth = 1, nearDistance = 0, farDistance = 1;
};
// Device lifetime: the transforms the device was last given.
extern Transforms Xform;

void SetProjection(float viewWidth, float nearDistance, float farDistance, float shiftX,
                   float shiftY);
void ResetWorldTransform();
void SetWorldTransform(const float matrix[16]);
void ResetViewTransform();
void SetViewTransform(const float matrix[16]);

struct Texture;

// A camera loads its per-frame vertex shader constants.
class Camera {
public:
    virtual ~Camera() = default;
    virtual void Apply() = 0;
    // The lightmap texture under the camera's object; none for a camera
    // without a lightmap.
    virtual Texture* LightmapTile() const { return nullptr; }
};

// Fifteen light values k1..k15 (k[0]..k[14]).
class DefaultCamera final : public Camera {
public:
    float k[15] = {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1};
    void Apply() override;
};
// Program lifetime.
extern DefaultCamera TheDefaultCamera;

void CameraApply(Camera& camera);
// Loads count four-float registers from reg on.
void SetShaderConstants(uint32_t reg, const float* values, uint32_t count);

void MatMultiply(const float a[16], float result[16], const float b[16]);
void MatIdentity(float m[16]);
// m takes the values in order (sixteen of them, row by row).
void MatSet(float m[16], std::initializer_list<float> values);
void MatDiagonal(float m[16], float x, float y, float z);
void MatScaleRows(float m[16], float x, float y, float z);
void MatTranspose(float m[16]);
void MatInverse(float result[16], const float m[16]);
void MatInvertInPlace(float m[16]);
void TransformPoint(float result[4], const float point[3], const float m[16]);
void Vec4Set(float v[4], float x, float y, float z, float w);
