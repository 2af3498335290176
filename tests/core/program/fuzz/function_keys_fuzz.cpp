// libFuzzer target for function-key texts and the key presses they cause:
// the input is a function-key file (magic, version and body). The texts it
// holds are read as the program reads its file, then every function key is
// pressed alone, with Ctrl and with Alt, as a controller button presses them.
// The presses run with remote origin, so that no text starts a program or
// writes a file here; a text that presses keys again must end.

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/input.h"
#include "core/base/small_files.h"
#include "core/base/ui_text.h"
#include "core/program/commands.h"
#include "core/program/window.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "ui/messages.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const bool ready = [] {
        platform::MakeDirectory("data");
        platform::MakeDirectory("data\\script");
        ResetUiTexts();
        return true;
    }();
    (void)ready;
    DefaultFKeyMessages(FKeyMessages);
    if (!ReadFKeyMessages(input, size, FKeyMessages)) return 0;
    KeyPressOrigin = OriginRemote;
    for (int key = platform::VkF1; key < platform::VkF1 + 12; ++key) {
        SimulateKeyPress(false, false, false, key);
        SimulateKeyPress(true, false, false, key);
        SimulateKeyPress(false, false, true, key);
    }
    if (KeyPressOrigin != OriginRemote) std::abort();
    KeyPressOrigin = OriginLocal;
    MessagesClear();
    Config = ConfigSettings{};
    Controls = ControllerConfig{};
    Input = InputState{};
    Commands = CommandState{};
    return 0;
}
