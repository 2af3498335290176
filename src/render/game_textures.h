#pragma once
// The game's built-in textures and materials, the lookup that turns texture
// names of 3D objects into materials (with the special names of the mirror,
// the clocks, the number plates, the sky and the environment map), the skin
// budget that purges the least recently used skins, and the background
// picture of the current screen.
//
// Start-up calls CreateBuiltinTextures once the render device exists (false
// ends the program with "Could not set up textures"); the main loop calls
// AfterModeChange while TextureRefreshRequest is set; the screen framework
// calls SetScreenBackground when a screen is shown.

#include <cstdint>

struct Material;
struct Texture;

// The built-in materials; null without graphics.
struct BuiltinMaterials {
    Material* blackPlain = nullptr;
    Material* greyPlain = nullptr;
    Material* whitePlain = nullptr;
    Material* reflectivePlain = nullptr; ///< no texture, the reflection texture second
    Material* reflectiveWhite = nullptr;
    Material* leaf[4] = {};
    Material* raceLine = nullptr;
    Material* discSolid = nullptr;
    Material* discDrilled = nullptr;
    Material* tyre = nullptr;
    Material* logoAlpha = nullptr;
    Material* dust = nullptr;
    Material* needleCentre = nullptr;
    Material* light = nullptr;
    Material* start = nullptr;
    Material* flags = nullptr;
    Material* button = nullptr;
    Material* smallButton = nullptr;
    Material* tyreShadow = nullptr; ///< "TYRESHADOWALPHA": black, its alpha a soft patch
    Material* logo = nullptr;
    Material* mirror = nullptr; ///< "MIRROR~T", 512 x 512 render target
    Material* clocks = nullptr; ///< "CLOCKS~T", 256 x 256 render target
};
// Device lifetime: CreateBuiltinTextures fills it, ForgetGameTextures clears it.
extern BuiltinMaterials Builtins;

// The current screen background picture, or none.
// Device lifetime: the current screen's background.
extern Material* BackgroundPicture;

// Texture refresh request: 0 none, 1 clear the render-target textures, 2 the
// same after a display change (also frees the shadow textures).
// Program lifetime: set by a display change, cleared when carried out.
extern int TextureRefreshRequest;

// The format of render-target textures (set by the shadow maps).
// Device lifetime.
extern uint32_t RenderTargetFormat;

// Materials the lookups returned when asked to note them: the car and helmet
// builders empty the list before building an object and read it afterwards.
constexpr int kMaxMaterialRefs = 24;
struct MaterialRefList {
    Material* list[kMaxMaterialRefs] = {};
    int count = 0;
};
// Device lifetime: cleared with the built-in textures.
extern MaterialRefList MaterialRefs;

// Set by the car model builder while it may only reuse loaded textures; a
// lookup that finds nothing then sets TextureMissing.
// Program lifetime: set around a lookup that must not load.
extern bool TextureLookupOnly;
extern bool TextureMissing;

bool CreateBuiltinTextures();
// Drops every held built-in and the background material; called when the
// device's materials and textures are freed. The background name is kept.
void ForgetGameTextures();
// Null without graphics. kind: 0 pre-lit, 1 lit, 2 lit with the additive
// reflection pass.
// withReflection: notes the material in MaterialRefs and, for kind 2, gives it
// the current reflection texture. plateIndex: the plate group of "s_plate".
Material* GetTexturePurging(const char* name, int kind, bool withReflection, int plateIndex,
                            bool* isSky);
Material* GetTexture(const char* name);
// The lit material of a track texture by name (detail class 1); the default
// material for an empty name; null without graphics.
Material* GetTextureByName(const char* name);
Material* FindSpecialTexture(const char* name, bool withPlates);
Material* PlainMaterial(int kind, bool withReflection);
Texture* CurrentReflectionTexture();
void RefreshReflectionTextures();
// Index of the material in MaterialRefs, appended when new; -1 when the list
// is full (nothing is added).
int RegisterMaterialRef(Material* material);
// The skin budget for a race with that many players.
int SkinBudget(int playerCount);

Material* MakeMirrorTarget(const char* name);
Material* MakeClocksTarget(const char* name);
void ClearTargetTexture(Material* material, uint32_t colour);
void ClearMirrorTexture();
void ClearClocksTexture();
// Carries out TextureRefreshRequest between frames.
void AfterModeChange();

void LoadLogoTexture();
// The background picture of the named screen; null clears it.
void SetScreenBackground(const char* name);
// Name of the current background picture, "" when none.
const char* ScreenBackgroundName();
void LoadBackgroundPicture();

// A picture of data\pic by its file name (a ".jpg", or ".jbw" for the grey
// copy of the ".jpg" of that name), uncompressed, for the interface. Null
// without graphics, when the file is not there, and when it does not load,
// which is reported (ReportTextureError): a damaged picture is left out as a
// missing one is.
Material* GetPicture(const char* name);

// The message line "<reason> : <name>" when the material's texture did not
// load; a name is reported once until the device's textures are freed.
void ReportTextureError(Material* material, const char* name);
// Releases and frees the held material's texture and the material; clears the holder.
void FreeMaterialAndTexture(Material** holder);

// Index of value among the count values of list; else appended, returning the
// old count (the caller keeps the list large enough).
int FindOrAppendId(int* list, int& count, int value);
