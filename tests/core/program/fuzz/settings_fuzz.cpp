// libFuzzer target for the settings, text and message readers: cfg.txt, the
// card, update and interface files, the views and calibration files, a car
// colour file, a language file, the command line (with a parameter file) and
// the requests of another copy handing a file over.
//
// Input layout: byte 0 chooses the reader (modulo 11); the rest is the file's
// contents, the command line or the request bytes. Files are written into the
// working folder, which the fuzz test makes fresh for every run.

#include "core/base/config.h"
#include "core/base/log.h"
#include "core/base/ui_text.h"
#include "core/program/command_line.h"
#include "core/program/controllers.h"
#include "core/program/hand_over.h"
#include "core/program/settings_files.h"
#include "platform/files.h"
#include "render/colour.h"
#include "render/view.h"
#include "ui/colours.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

void Write(const char* path, const uint8_t* data, size_t size) {
    if (FILE* f = platform::OpenFile(path, "wb")) { // no flush to disk: thousands a second
        fwrite(data, 1, size, f);
        fclose(f);
    }
}

void ResetSettings() {
    Config = ConfigSettings{};
    Player = PlayerIdentity{};
    StartMode = StartModeState{};
    SetSecondLogName("");
}

// The listening side is made once; each request comes on a new connection
// from the other end, as a second copy of the program sends it.
void HandOver(const uint8_t* data, size_t size) {
    static const bool listening = StartHandOverListener();
    if (!listening) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = platform::NativePath("data\\tvn.sock");
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        shutdown(fd, SHUT_WR);
        for (int i = 0; i < 3; ++i) {
            PollHandOver([](int kind, const char* name) { return int(kind + strlen(name)) & 3; });
        }
    }
    close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size == 0) return 0;
    static const bool ready = [] {
        platform::MakeDirectory("data");
        platform::MakeDirectory("data\\misc");
        platform::MakeDirectory("data\\language");
        FormatVersionText();
        ResetUiTexts();
        return true;
    }();
    (void)ready;
    const uint8_t* data = input + 1;
    size--;
    std::string text(reinterpret_cast<const char*>(data), size);
    ResetSettings();
    switch (input[0] % 11) {
    case 0:
        Write("cfg.txt", data, size);
        LoadConfig(1280, 1024);
        break;
    case 1:
        Write("card_cfg.txt", data, size);
        CardConfigRead();
        break;
    case 2:
        Write("update_cfg.txt", data, size);
        ReadUpdateConfig();
        break;
    case 3:
        Write("interface_cfg.txt", data, size);
        LoadInterfaceConfig();
        break;
    case 4:
        Write("data\\misc\\views.bin", data, size);
        LoadViews();
        break;
    case 5: {
        Write("fuzz.col", data, size);
        ColourConfig record;
        LoadColourConfig(record, "fuzz.col");
        break;
    }
    case 6:
        Write("data\\misc\\cfg.clb", data, size);
        LoadCalibration();
        break;
    case 7: {
        Write("data\\language\\Fuzz.txt", data, size);
        char name[32] = "";
        ReadLanguageInfo("Fuzz", name, sizeof name);
        LoadLanguage("Fuzz", true);
        FreeLanguageFile();
        ResetUiTexts();
        break;
    }
    case 8:
        ParseCommandLine(text.c_str());
        break;
    case 9:
        Write("p.txt", data, size);
        ParseCommandLine("/cfg=p.txt");
        break;
    case 10:
        HandOver(data, size);
        break;
    }
    ResetSettings();
    return 0;
}
