/*
 * Feeds made-up SDL events, posted events and real signals into the platform layer and checks what
 * PollEvent gives back. Key events must turn into virtual key codes and, where no text event would
 * bring one, into characters; text must turn into bytes of the chosen code page. Each test pushes
 * its input and then drains the queue. The SDL queue, the text input state and the code page are
 * shared by the whole process, so the tests depend on starting with an empty queue and on
 * restoring what they change.
 */
#include "platform/events.h"
#include "platform/keys.h"
#include "platform/process.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using platform::Event;
using platform::EventType;

class SdlEvents : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL reads the driver name when video starts, so this has to come first. The dummy driver
        // needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
    // Drops events left by SDL's start or an earlier test, as the tests count exactly what they
    // pushed.
    void SetUp() override { Drain(); }

    static std::vector<Event> Drain() {
        std::vector<Event> out;
        Event e;
        while (platform::PollEvent(e)) out.push_back(e);
        return out;
    }
    static void PushKey(Uint32 type, SDL_Keycode sym, Uint16 mod,
                        SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
        // The event is zeroed because SDL_Event is a union and unset fields would hold garbage.
        // The pressed state is set to agree with the type.
        SDL_Event s{};
        s.type = type;
        s.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        s.key.keysym.sym = sym;
        s.key.keysym.mod = mod;
        s.key.keysym.scancode = scancode;
        SDL_PushEvent(&s);
    }
    static void PushText(const char* utf8) {
        SDL_Event s{};
        s.type = SDL_TEXTINPUT;
        // At most all but the last byte is copied; that one stays zero from the initialiser and
        // ends the text.
        std::strncpy(s.text.text, utf8, sizeof s.text.text - 1);
        SDL_PushEvent(&s);
    }
};

TEST_F(SdlEvents, KeysBecomeVirtualKeyCodes) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        SDL_Scancode scancode;
        int vk;
    };
    const Case cases[] = {
        {SDLK_a, 0, SDL_SCANCODE_A, 'A'},
        {SDLK_7, 0, SDL_SCANCODE_7, '7'},
        {SDLK_F5, 0, SDL_SCANCODE_F5, platform::VkF5},
        {SDLK_F12, 0, SDL_SCANCODE_F12, platform::VkF12},
        {SDLK_LSHIFT, 0, SDL_SCANCODE_LSHIFT, platform::VkShift},
        {SDLK_RCTRL, 0, SDL_SCANCODE_RCTRL, platform::VkControl},
        {SDLK_LALT, 0, SDL_SCANCODE_LALT, platform::VkAlt},
        {SDLK_LEFT, 0, SDL_SCANCODE_LEFT, platform::VkLeft},
        {SDLK_PAGEDOWN, 0, SDL_SCANCODE_PAGEDOWN, platform::VkPageDown},
        {SDLK_KP_5, KMOD_NUM, SDL_SCANCODE_KP_5, platform::VkNumpad0 + 5},
        {SDLK_KP_8, 0, SDL_SCANCODE_KP_8, platform::VkUp}, // Num Lock off: the arrow it carries
        {SDLK_SLASH, 0, SDL_SCANCODE_SLASH, platform::VkSlash},
        // A non-Latin layout: the letter by its position.
        {0x0444, 0, SDL_SCANCODE_A, 'A'},
    };
    for (const Case& c : cases) {
        // Releases are used because a press can add a character event, and the test expects
        // exactly one event per key.
        PushKey(SDL_KEYUP, c.sym, c.mod, c.scancode);
        auto events = Drain();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, EventType::KeyUp);
        EXPECT_EQ(events[0].key, c.vk) << "SDL key " << c.sym;
    }
}

TEST_F(SdlEvents, KeyDownsGiveTheCharactersAWindowsKeyboardGives) {
    PushKey(SDL_KEYDOWN, SDLK_RETURN, 0);
    PushKey(SDL_KEYDOWN, SDLK_c, KMOD_LCTRL);
    PushKey(SDL_KEYDOWN, SDLK_KP_6, KMOD_LALT | KMOD_NUM);
    PushKey(SDL_KEYDOWN, SDLK_5, KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDLK_x, 0); // plain letters come as text
    std::vector<int> chars;
    for (const Event& e : Drain())
        if (e.type == EventType::Char) chars.push_back(e.character);
    // Return gives 13 and Ctrl+C gives 3, C being the third letter. With Alt held, digits from the
    // keypad and the main row come as characters. The plain x adds nothing, as no text event was
    // pushed for it.
    EXPECT_EQ(chars, (std::vector<int>{13, 3, '6', '5'}));
}

// On a busy machine keys typed right after the one that opens a text line are
// read only after the line is open; they arrived without text events and get
// their text from the keys. Shifted keys other than letters cannot be told.
TEST_F(SdlEvents, KeysTypedBeforeATextLineOpensKeepTheirCharacters) {
    platform::StopTextInput();
    PushKey(SDL_KEYDOWN, SDLK_t, 0); // opens the line
    PushKey(SDL_KEYDOWN, SDLK_h, KMOD_LSHIFT);
    PushKey(SDL_KEYUP, SDLK_h, KMOD_LSHIFT);
    PushKey(SDL_KEYDOWN, SDLK_i, KMOD_CAPS);
    PushKey(SDL_KEYDOWN, SDLK_SLASH, 0);
    PushKey(SDL_KEYDOWN, SDLK_1, KMOD_LSHIFT);
    PushKey(SDL_KEYDOWN, SDLK_e, KMOD_LCTRL);
    Event first;
    // Only the first press is read here; the others stay queued while the line opens, which is the
    // situation under test.
    ASSERT_TRUE(platform::PollEvent(first));
    EXPECT_EQ(first.type, EventType::KeyDown);
    platform::StartTextInput();
    std::vector<int> chars;
    for (const Event& e : Drain())
        if (e.type == EventType::Char) chars.push_back(e.character);
    // Shift and Caps Lock each make a capital, the slash needs no modifier, and Ctrl+E gives 5.
    // Shift+1 is missing because its character depends on the layout, and the key that opened the
    // line is not typed into it.
    EXPECT_EQ(chars, (std::vector<int>{'H', 'I', '/', 5}));
    // Keys that come once the line is open have their own text events.
    PushKey(SDL_KEYDOWN, SDLK_x, 0);
    // Text input is on when x is pressed, so no character may be made from the key: with the text
    // event it would appear twice.
    chars.clear();
    for (const Event& e : Drain())
        if (e.type == EventType::Char) chars.push_back(e.character);
    EXPECT_TRUE(chars.empty());
}

TEST_F(SdlEvents, TextBecomesCodePageBytes) {
    ASSERT_TRUE(platform::SetTextInputCodePage(1252));
    PushText("a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD"); // a, e acute, euro sign, a CJK character
    std::vector<int> chars;
    for (const Event& e : Drain()) chars.push_back(e.character);
    // Code page 1252 has e acute at 0xE9 and the euro sign at 0x80. The last character is not in
    // it and comes through as its Unicode value, 0x4E2D.
    EXPECT_EQ(chars, (std::vector<int>{'a', 0xE9, 0x80, 0x4E2D}));

    ASSERT_TRUE(platform::SetTextInputCodePage(1251));
    PushText("\xD0\x96"); // Cyrillic Zhe
    // The same letter is U+0416 in Unicode and 0xC6 in code page 1251.
    EXPECT_EQ(Drain().at(0).character, 0xC6);
    EXPECT_FALSE(platform::SetTextInputCodePage(99999));
    // The code page outlasts the test, so it is set back.
    platform::SetTextInputCodePage(1252);
}

TEST_F(SdlEvents, MouseAndWindowEvents) {
    SDL_Event s{};
    s.type = SDL_MOUSEWHEEL;
    s.wheel.y = 1;
    SDL_PushEvent(&s);
    // Cleared between events, so no field of the last one shows through in the next.
    s = {};
    s.type = SDL_MOUSEBUTTONDOWN;
    s.button.button = SDL_BUTTON_RIGHT;
    s.button.x = 12;
    s.button.y = 34;
    SDL_PushEvent(&s);
    s = {};
    s.type = SDL_QUIT;
    SDL_PushEvent(&s);
    for (Uint8 w : {SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_LEAVE}) {
        s = {};
        s.type = SDL_WINDOWEVENT;
        s.window.event = w;
        SDL_PushEvent(&s);
    }
    auto events = Drain();
    // One event for each of the six pushes, in the order pushed; the indexes below rely on it.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[3].type, EventType::Close);
    EXPECT_EQ(events[4].type, EventType::Deactivated);
    EXPECT_EQ(events[5].type, EventType::MouseLeave);
    EXPECT_EQ(events[0].type, EventType::MouseWheel);
    EXPECT_EQ(events[0].wheel, 1);
    EXPECT_EQ(events[1].type, EventType::MouseButtonDown);
    EXPECT_EQ(events[1].button, platform::MouseRight);
    EXPECT_EQ(events[1].x, 12);
    EXPECT_EQ(events[2].type, EventType::Quit);
}

TEST_F(SdlEvents, PostedEventsComeFirst) {
    // The key enters the SDL queue before the event is posted, so coming out second shows that
    // posted events are taken first.
    PushKey(SDL_KEYUP, SDLK_a, 0, SDL_SCANCODE_A);
    Event posted;
    posted.type = EventType::Close;
    platform::PostEvent(posted);
    auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, EventType::Close);
    EXPECT_EQ(events[1].type, EventType::KeyUp);
}

// Interrupt, terminate and a closed terminal all ask the program to close, so
// its settings are saved on the way out.
TEST_F(SdlEvents, QuitSignalsBecomeAQuitEvent) {
    platform::InstallQuitSignals();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // raise returns only after the handler has run, so the event can be drained at once.
        // Without the handlers installed above, the signal would end the test program.
        raise(signal);
        auto events = Drain();
        ASSERT_EQ(events.size(), 1u) << "signal " << signal;
        EXPECT_EQ(events[0].type, EventType::Quit);
    }
}

} // namespace
