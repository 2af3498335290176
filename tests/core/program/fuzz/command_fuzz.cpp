// libFuzzer target for typed lines and script files: the line reader and
// word parsers of every command, with the origin a line from another player
// or an outside program has.
//
// Input layout: byte 0 chooses (even: the rest is one line run through the
// command interpreter with remote origin; odd: the rest is the script file
// "fz", run with remote origin). Files land in the working folder, which the
// fuzz test makes fresh for every run.

#include "core/base/config.h"
#include "core/base/controls.h"
#include "core/base/log.h"
#include "core/base/small_files.h"
#include "core/base/ui_text.h"
#include "core/program/commands.h"
#include "platform/files.h"
#include "ui/messages.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    static const bool ready = [] {
        platform::MakeDirectory("data");
        platform::MakeDirectory("data\\script");
        ResetUiTexts();
        return true;
    }();
    (void)ready;
    std::string text(reinterpret_cast<const char*>(input + 1), size - 1);
    if (input[0] % 2 == 0) {
        ClientCommand(text.c_str(), input[0] & 2 ? 1 : 0, OriginRemote);
    } else if (FILE* f = platform::OpenFile("data\\script\\fz.tvn", "wb")) {
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        RunScript("fz", OriginRemote);
    }
    MessagesClear();
    Config = ConfigSettings{};
    Controls = ControllerConfig{};
    DefaultFKeyMessages(FKeyMessages);
    return 0;
}
