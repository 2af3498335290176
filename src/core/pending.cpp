/*
 * Gives program-core operations their least behaviour: most do nothing or return a fixed value,
 * while controller polling and texture creation pass on to working code. The shared objects
 * defined here start with their default contents.
 */
#include "core/pending.h"

#include "core/commands.h"
#include "core/controllers.h"
#include "core/controls.h"
#include "ui/font_textures.h"

void InitIme() {}

// Without assignments the controllers are only read.
void PollControllerInputs() { PollControllers(); }
void LoadControllerConfig() {}
void SaveControllerConfig() {}
void DefaultControlAssignments() {}


void DefaultPlayerProfile() {}
void DetectLanguageFlag() {}
const char* PlayerName() { return ""; }
void LoadPlayerProfile(int) {}
void SavePlayerProfile() {}
void DescribeKeyboardLayout(int) {}
void LoadAINames() {}
void LoadFKeyMessages() {}

void ClientCommand(const char*, int, int) {}
// Returns 1 whatever the message or sender.
int ChatFloodGuard(const char*, int) { return 1; }
char FKeyMessages[32][64] = {};
ControllerConfig Controls;
PlayerProfileData PlayerProfile;

// Of the built-in textures only the font textures exist yet.
bool CreateBuiltinTextures() { return CreateFontTextures(); }
void SaveCustomView() {}
void InitViewCamera() {}


// An empty type, enough for NewObject3D to return a distinct heap object, which the caller must
// release through FreeObject3D.
struct Object3D {};
Object3D* NewObject3D() { return new Object3D; }
void FreeObject3D(Object3D* object) { delete object; }
// Reports success without reading a file or changing either object.
bool LoadObjectFile(Object3D*, Object3D*, const char*, int, const char*) { return true; }
