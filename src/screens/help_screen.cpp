// The help screen: one topic of the help text files on a panel under a title.
//
// Help files are plain text in data\language: "help_<language>.txt" and
// "help.txt". A topic starts at a backslash followed at once by its name; its
// text runs to the next topic. A topic is looked for in the current
// language's file, then in its partner language's, then in help.txt.
#include "screens/front_end.h"
#include "screens/screens.h"

#include "core/base/text.h"
#include "core/base/ui_hooks.h"
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "ui/ui.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kHelpModeInfo = 0, kHelpModeAgreement = 1, kHelpModeQuestion = 2;

struct HelpScreenRecord {
    Screen screen;
    int mode = kHelpModeInfo;
    char title[128] = {};
    TextPage page;
};
HelpScreenRecord help; // one help screen at a time; its frame frees it when closed

FILE* OpenHelpFile(const char* language) {
    char path[96];
    if (language)
        std::snprintf(path, sizeof path, "data\\language\\help_%s.txt", language);
    else
        std::snprintf(path, sizeof path, "data\\language\\help.txt");
    return platform::OpenFile(path, "rb");
}

// Reads the page when the topic is in the file; closes the file either way.
bool ReadTopicFrom(FILE* file, const char* topic, TextPage& page) {
    if (!file) return false;
    bool found = FindHelpTopic(file, topic) != 0;
    if (found) LoadTextPage(page, file, nullptr, 0.03f, 1.7f);
    std::fclose(file);
    return found;
}

// The labels of a text page (the base's page drawing adds them through its
// hook). Their colours live here while the frame's buttons refer to them.
UiColour pageColours[4];
int pageColourCount = 0;

void AddPageLabel(float left, float top, float right, float bottom, const char* text, uint32_t argb,
                  bool inCodePage) {
    UiColour colour{uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), 0};
    int i = 0;
    while (i < pageColourCount && std::memcmp(&pageColours[i], &colour, sizeof colour) != 0) ++i;
    if (i == pageColourCount) {
        if (pageColourCount == 4) i = pageColourCount = 0;
        pageColours[pageColourCount++] = colour;
    }
    auto add = inCodePage ? ButtonAddText : ButtonAdd;
    add(nullptr, left, top, right, bottom, 0, text, 0, 1, LabelPlain, &pageColours[i], nullptr);
}

void HelpAccept(Screen* screen, intptr_t, intptr_t) {
    HelpAnswer = 1;
    CloseScreen(screen);
}

void HelpCancel(Screen* screen, intptr_t, intptr_t) {
    CloseScreen(screen);
}

Screen* HelpScreenFrame(Screen* screen) {
    if (!screen->alive) return nullptr;
    if (ScreenPoll(screen)) return screen;
    DrawScreenTitle(help.title, 0, false);
    int lines = TextPageLineCount(help.page);
    ButtonAdd(nullptr, -0.87f, -0.75f, 0.87f, -0.71f + 0.06f * float(lines), 0, "", 0, 2,
              PanelLabelCentre, &InterfaceColours.bigText, nullptr);
    DrawTextPage(help.page, -0.85f, 0.85f, -0.73f, 0.06f, 0xFFC8C8C8u);
    if (help.mode == kHelpModeInfo) {
        AddOkButton(screen, 0, HelpAccept);
    } else if (help.mode == kHelpModeQuestion) {
        AddStandardButton(screen, 0, HelpCancel, UiTexts[TX_3a_cancelbt]);
        AddRightButton(screen, 0, HelpAccept, UiTexts[TX_3a_capitlok], 0);
    }
    return screen;
}

void HelpScreenKey(Screen* screen, int key) {
    if (help.mode == kHelpModeAgreement) return;
    switch (key) {
    case 13:
        HelpAccept(screen, 0, 0);
        return;
    case 27:
    case 'Q':
    case 'X':
        CloseScreen(screen);
        return;
    case 'H':
        MessageHistoryShown ^= 1;
        return;
    default:
        return;
    }
}

} // namespace

int HelpAnswer = 0;

int FindHelpTopic(FILE* file, const char* topic) {
    size_t n = std::strlen(topic);
    for (;;) {
        int c = std::getc(file);
        if (c == EOF) return 0;
        if (c != '\\') continue;
        size_t i = 0;
        while (i < n) {
            c = std::getc(file);
            if (c == EOF) return 0;
            if (c != (unsigned char)topic[i]) break;
            ++i;
        }
        if (i == n) return 1;
        if (c == '\\') std::ungetc(c, file);
    }
}

int LoadHelpTopic(TextPage& page, const char* topic) {
    TextPageInit(page, 0);
    const char* language = LanguageName[0] ? LanguageName : nullptr;
    const char* partner = FallbackLanguageName[0] ? FallbackLanguageName : nullptr;
    if (language && ReadTopicFrom(OpenHelpFile(language), topic, page)) return 1;
    if (partner && ReadTopicFrom(OpenHelpFile(partner), topic, page)) return 2;
    if (ReadTopicFrom(OpenHelpFile(nullptr), topic, page)) return 0;
    return -1;
}

Screen* OpenHelpScreen(Screen* parent, const char* title, const char* topic, int mode) {
    HelpAnswer = 0;
    Ui.addLabel = AddPageLabel;
    help.mode = mode;
    InitScreen(&help.screen, parent, HelpScreenFrame, HelpScreenKey, ScreenDefaultMouse, nullptr,
               1);
    ShowScreen(&help.screen);
    BoundedCopy(help.title, title ? title : "", sizeof help.title);
    LoadHelpTopic(help.page, topic ? topic : "");
    return &help.screen;
}
