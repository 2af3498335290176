#include "core/base/config.h"
#include "core/base/start_mode.h"
#include "core/base/ui_text.h"
#include "core/program/main_loop.h"
#include "core/program/services.h"
#include "core/program/window.h"
#include "net/net.h"
#include "platform/events.h"
#include "platform/keys.h"
#include "platform/native_window.h"
#include "race/race.h"
#include "render/view.h"
#include "screens/screens.h"
#include "ui/text_entry.h"
#include "ui/ui.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using platform::Event;
using platform::EventType;

// What the test screen was called with, in order of arrival. RecordKey adds to keys and
// rawKeyFlags together, so equal indexes belong to the same call; a test that clears keys and then
// reads the flags has to clear both.
struct Recorder {
    std::vector<int> keys;
    std::vector<MouseEvent> mice;
    std::vector<bool> rawKeyFlags;
};
// The screen callbacks are not given the fixture, so they find the running test's record here.
// SetUp sets it and TearDown clears it; the callbacks use it without a check, so the test screen
// must get no events outside a test.
Recorder* recorder = nullptr;

// Input.rawKey is sampled during the call because it holds only that long: the modal test finds it
// false again once the pump has returned.
void RecordKey(Screen*, int key) {
    recorder->keys.push_back(key);
    recorder->rawKeyFlags.push_back(Input.rawKey);
}
// Stores the event by value, so what happens to the caller's event later does not change the
// record.
int RecordMouse(Screen*, MouseEvent* m) {
    recorder->mice.push_back(*m);
    return 0;
}

Event Key(EventType type, int vk) {
    Event e;
    e.type = type;
    e.key = vk;
    return e;
}

// Gives a test a clean program state and a current screen that records its calls. Down, Up and
// Char only queue an event; Press also pumps.
class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Event drained;
        // Events left over from an earlier test would otherwise be delivered by this test's first
        // pump.
        while (platform::PollEvent(drained)) {
        }
        ResetInputState();
        ResetGameState();
        ResetScreens();
        LoopRequests = MainLoopRequests{};
        Timing = FrameTiming{};
        Config = ConfigSettings{};
        // The mouse test depends on this width: its x of 900 has to lie outside the window.
        WindowWidth = 800;
        WindowHeight = 600;
        recorder = &record;
        screen.key = RecordKey;
        screen.mouse = RecordMouse;
        // Comes after ResetScreens and after the callbacks are set, so that the first event
        // already finds the recording screen.
        ShowScreen(&screen);
    }
    void TearDown() override { recorder = nullptr; }

    void Down(int vk) { platform::PostEvent(Key(EventType::KeyDown, vk)); }
    void Up(int vk) { platform::PostEvent(Key(EventType::KeyUp, vk)); }
    void Char(int c) {
        Event e;
        e.type = EventType::Char;
        e.character = c;
        platform::PostEvent(e);
    }
    // Plays a whole key combination in one pump: the key goes down and up while the modifiers are
    // still held. By the time it returns everything is released, so callers check lasting effects,
    // not held states.
    void Press(std::initializer_list<int> modifiers, int vk) {
        for (int m : modifiers) Down(m);
        Down(vk);
        Up(vk);
        for (int m : modifiers) Up(m);
        PumpWindowMessages();
    }

    Screen screen;
    Recorder record;
};

using namespace platform;

// Digits typed while Alt is down add up to a decimal character code, which is sent when Alt comes
// up: 6 and 5 make 65, the letter A.
TEST_F(WindowInput, AltWithThreeDigitsTypesThatCharacter) {
    Down(VkAlt);
    Char('6');
    Char('5');
    PumpWindowMessages();
    EXPECT_TRUE(record.keys.empty()) << "digits typed with Alt are held back";
    Up(VkAlt);
    PumpWindowMessages();
    EXPECT_EQ(record.keys, std::vector<int>{65});

    // A fourth digit is dropped; an unprintable value is not delivered.
    record.keys.clear();
    Down(VkAlt);
    // The first three digits, 0, 6 and 6, already make 66; taking the 7 as well would give 667.
    for (char c : {'0', '6', '6', '7'}) Char(c);
    Up(VkAlt);
    Down(VkAlt);
    // 010 is 10, a line feed and not printable, so the list checked below still holds only the 66.
    for (char c : {'0', '1', '0'}) Char(c);
    Up(VkAlt);
    PumpWindowMessages();
    EXPECT_EQ(record.keys, std::vector<int>{66});
}

// The same through the window system's own key events, Num Lock on and off.
TEST_F(WindowInput, AltWithKeypadDigitsFromTheWindowSystem) {
    // The events below go through SDL's own queue, so its event subsystem has to be running first.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    auto push = [](Uint32 type, SDL_Keycode sym, Uint16 mod) {
        SDL_Event s{};
        s.type = type;
        s.key.keysym.sym = sym;
        s.key.keysym.mod = mod;
        SDL_PushEvent(&s);
    };
    // No text event is pushed, so the digits have to be taken from the key-down events, and the
    // keypad keys must count as digits whether or not the Num Lock bit is set.
    for (Uint16 numLock : {Uint16(KMOD_NUM), Uint16(0)}) {
        record.keys.clear();
        push(SDL_KEYDOWN, SDLK_LALT, numLock);
        for (SDL_Keycode digit : {SDLK_KP_6, SDLK_KP_5}) {
            push(SDL_KEYDOWN, digit, KMOD_LALT | numLock);
            push(SDL_KEYUP, digit, KMOD_LALT | numLock);
        }
        push(SDL_KEYUP, SDLK_LALT, numLock);
        PumpWindowMessages();
        EXPECT_EQ(record.keys, std::vector<int>{65}) << "Num Lock " << numLock;
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// The expected numbers are the key's number, plus 8 with Ctrl or plus 20 with Alt: F5 gives 5, 13
// and 25, and F12 with Alt gives 32. When Ctrl and Alt are both held, Ctrl decides. Counting from
// one leaves 0 free for "no key typed".
TEST_F(WindowInput, FunctionKeysRecordTheirMessageSlotWhileTyping) {
    struct Case {
        std::initializer_list<int> modifiers;
        int key;
        int slotPlusOne;
    };
    const Case cases[] = {
        {{}, VkF5, 5},
        {{VkControl}, VkF5, 13},
        {{VkAlt}, VkF5, 25},
        {{VkControl, VkAlt}, VkF5, 13},
        {{}, VkF1, 1},
        {{VkAlt}, VkF12, 32},
        {{VkControl}, VkF12, 20},
    };
    TypingMode = 1;
    for (const Case& c : cases) {
        // Cleared for each case, so that a press which records nothing fails instead of passing on
        // an older value.
        Input.typedFunctionKey = 0;
        Press(c.modifiers, c.key);
        EXPECT_EQ(Input.typedFunctionKey, c.slotPlusOne) << "key " << c.key;
    }
    EXPECT_TRUE(record.keys.empty());
}

// Here the keys work without a modifier; the special key test gets the same codes with Shift held.
TEST_F(WindowInput, FunctionKeysOneToThreeAreScreenKeysDuringReplays) {
    GameMode = GameReplay;
    Press({}, VkF1);
    Press({}, VkF3);
    EXPECT_EQ(record.keys, (std::vector<int>{KeyCodeF1, KeyCodeF3}));
}

TEST_F(WindowInput, FunctionKeyNineTwiceShowsAndHidesTheFirstInfoView) {
    Press({}, VkF9);
    EXPECT_EQ(RaceView.infoView, 1);
    Press({}, VkF9);
    EXPECT_EQ(RaceView.infoView, 0);
}

// Comparing the whole list also proves that a combination makes exactly one call: neither the
// modifiers nor the key releases reach the screen. Copy and paste have more than one key, such as
// Shift+Insert and Ctrl+V for paste.
TEST_F(WindowInput, SpecialKeysSendTheirCodes) {
    struct Case {
        std::initializer_list<int> modifiers;
        int key;
        int code;
    };
    const Case cases[] = {
        {{}, VkUp, KeyCodeUp},
        {{}, VkDown, KeyCodeDown},
        {{}, VkRight, KeyCodeRight},
        {{}, VkLeft, KeyCodeLeft},
        {{}, VkPageUp, KeyCodePageUp},
        {{}, VkPageDown, KeyCodePageDown},
        {{}, VkDelete, KeyCodeDelete},
        {{}, VkHome, KeyCodeHome},
        {{}, VkEnd, KeyCodeEnd},
        {{}, VkInsert, KeyCodeInsert},
        {{VkControl}, VkInsert, KeyCodeCopy},
        {{VkShift}, VkInsert, KeyCodePaste},
        {{VkControl}, 'V', KeyCodePaste},
        {{VkShift}, VkF1, KeyCodeF1},
        {{VkShift}, VkF2, KeyCodeF2},
        {{VkShift}, VkF3, KeyCodeF3},
    };
    for (const Case& c : cases) {
        record.keys.clear();
        Press(c.modifiers, c.key);
        EXPECT_EQ(record.keys, std::vector<int>{c.code}) << "key " << c.key;
    }
}

TEST_F(WindowInput, CtrlCCopiesWhileTypingAndElseTogglesCursorClip) {
    TypingMode = 1;
    Press({VkControl}, 'C');
    EXPECT_EQ(record.keys, std::vector<int>{KeyCodeCopy});
    TypingMode = 0;
    // The checks below compare with this value by exclusive or, which shows just the bits that
    // were flipped, whatever they were before.
    int before = Config.screenFlags;
    Press({VkControl}, 'C');
    EXPECT_EQ(Config.screenFlags ^ before, 0x200) << "full screen bit";
    Config.startWindowed = 1;
    // In windowed mode another bit, 0x100, is flipped. The 0x200 from the first press stays
    // flipped, so the total difference is 0x300.
    Press({VkControl}, 'C');
    EXPECT_EQ(Config.screenFlags ^ before, 0x300) << "window bit too";
    // Still only the copy from typing mode: the two toggles sent nothing to the screen.
    EXPECT_EQ(record.keys.size(), 1u);
}

// A typed letter arrives as two events, a key-down with the key code and a character. Exactly one
// of them may reach the screen: the character 'a' normally, the key code 'A' with rawKey set when
// the screen is modal.
TEST_F(WindowInput, ModalScreensGetKeyCodesAndOthersGetCharacters) {
    Down('A');
    Char('a');
    PumpWindowMessages();
    EXPECT_EQ(record.keys, std::vector<int>{'a'});
    EXPECT_EQ(Input.keys['A'], 1);
    // Queued now but handled by the pump in the modal part below, where the release must add no
    // call of its own.
    Up('A');

    screen.modal = 1;
    record.keys.clear();
    record.rawKeyFlags.clear();
    Down('A');
    Char('a');
    PumpWindowMessages();
    EXPECT_EQ(record.keys, std::vector<int>{'A'});
    EXPECT_EQ(record.rawKeyFlags, std::vector<bool>{true});
    EXPECT_FALSE(Input.rawKey);

    // With Ctrl only the digits reach a non-modal screen.
    screen.modal = 0;
    record.keys.clear();
    // Press posts no character event, so the '3' has to come from the key-down itself.
    Press({VkControl}, '3');
    Press({VkControl}, 'Q');
    EXPECT_EQ(record.keys, std::vector<int>{'3'});
}

// Letters and arrows typed into a text must not steer anything, so the key state and the held flag
// stay clear. The separate Pressed entries are still set.
TEST_F(WindowInput, TypingModeLeavesKeyStatesAlone) {
    TypingMode = 1;
    Down('A');
    Down(VkLeft);
    PumpWindowMessages();
    EXPECT_EQ(Input.keys['A'], 0);
    EXPECT_FALSE(Input.leftHeld);
    EXPECT_EQ(Input.keys[PressedLeft], 1) << "pressed bytes follow the keys always";
}

TEST_F(WindowInput, LosingFocusClearsKeyStatesAndModifiers) {
    Down(VkShift);
    Down('A');
    Down(VkLeft);
    Down(VkPageDown);
    // No releases are posted in this test, as they would go to another window once the focus is
    // lost. The asserts make sure there is something to clear.
    PumpWindowMessages();
    ASSERT_EQ(Input.keys['A'], 1);
    ASSERT_EQ(Input.keys[PressedLeft], 1);
    ASSERT_EQ(Input.keys[PressedPageDown], 1);
    ASSERT_TRUE(Input.shiftHeld && Input.leftHeld);

    platform::PostEvent(Event{EventType::Deactivated});
    PumpWindowMessages();
    for (int i = 0; i < KeyStateCount; ++i) ASSERT_EQ(Input.keys[i], 0) << i;
    EXPECT_FALSE(Input.shiftHeld || Input.leftHeld);
    EXPECT_TRUE(Timing.windowInactive);

    Event active{EventType::Activated};
    active.minimised = true;
    platform::PostEvent(active);
    PumpWindowMessages();
    EXPECT_TRUE(Timing.windowInactive) << "minimised activation changes nothing";
    platform::PostEvent(Event{EventType::Activated});
    PumpWindowMessages();
    EXPECT_FALSE(Timing.windowInactive);
    EXPECT_TRUE(Timing.controllerReset);
}

// A wheel has no release event, so the pump itself must end the key state: a step sets it and the
// next pump clears it.
TEST_F(WindowInput, WheelStepSetsItsKeyStateForOneFrame) {
    Event wheel{EventType::MouseWheel};
    wheel.wheel = 1;
    platform::PostEvent(wheel);
    PumpWindowMessages();
    EXPECT_EQ(Input.keys[KeyWheelUp], 1);
    ASSERT_EQ(record.mice.size(), 1u);
    EXPECT_EQ(record.mice[0].wheel, 1);
    PumpWindowMessages();
    EXPECT_EQ(Input.keys[KeyWheelUp], 0);

    wheel.wheel = -2;
    platform::PostEvent(wheel);
    PumpWindowMessages();
    EXPECT_EQ(Input.keys[KeyWheelDown], 1);
    // The step of -2 reaches the screen as 2, without its sign; the key state set beside it is
    // what shows the direction here.
    EXPECT_EQ(record.mice.back().wheel, 2);
}

TEST_F(WindowInput, MouseEventsCarryMovementButtonsAndModifiers) {
    Event move{EventType::MouseMove};
    move.x = 100;
    move.y = 50;
    Event press = move;
    press.type = EventType::MouseButtonDown;
    press.button = platform::MouseLeft;
    press.x = 110;
    press.buttons = platform::HeldLeft;
    Event outside = move;
    // An x outside the window is ignored, not clamped: dx is 0 and the position stays at 110,
    // while y still moves from 50 to 60, giving a dy of 10.
    outside.x = 900; // beyond the window width
    outside.y = 60;
    outside.buttons = platform::HeldLeft;
    Event middle = move;
    middle.type = EventType::MouseButtonDown;
    middle.button = platform::MouseMiddle;
    // WindowWidth stays 800, and that is the limit the 900 is held against, since it would fit
    // into this area. The geometry has to be updated after the area changes, before mouse
    // positions are converted.
    ScreenArea = {1024, 768}; // a pixel is 1/512 of the interface width
    UpdateViewGeometry();
    Down(VkControl);
    for (const Event& e : {move, press, outside, middle}) platform::PostEvent(e);
    PumpWindowMessages();
    ASSERT_EQ(record.mice.size(), 3u) << "the middle button makes no screen call";
    // 1 is the left button and 4 is added because Ctrl is held.
    EXPECT_EQ(record.mice[1].press, 1 + 4);
    EXPECT_EQ(record.mice[1].dx, 10);
    EXPECT_EQ(record.mice[1].leftHeld, 1);
    EXPECT_EQ(record.mice[2].press, 0);
    EXPECT_EQ(record.mice[2].dx, 0);
    EXPECT_EQ(record.mice[2].dy, 10);
    EXPECT_EQ(Input.keys[KeyMouseLeft], 1);
    EXPECT_EQ(Input.keys[KeyMouseMiddle], 1);
    // The interface runs from -1 at the left edge, so pixel 110 is 110/512 - 1. It is still 110
    // although the middle press came later with x 100: that press does not move the pointer.
    EXPECT_FLOAT_EQ(Input.mouseScreenX, 110.0f / 512.0f - 1.0f);
}

// Keys and buttons pressed and released between two frames are still seen:
// their hits stay for the next race step and the press queue keeps them in
// order until a reader takes them; nothing is queued while typing.
TEST_F(WindowInput, APressAndReleaseWithinOneFrameIsStillSeen) {
    Event press{EventType::MouseButtonDown};
    press.button = platform::MouseRight;
    Event release = press;
    release.type = EventType::MouseButtonUp;
    Down('A');
    Up('A');
    Down(VkUp);
    Up(VkUp);
    platform::PostEvent(press);
    platform::PostEvent(release);
    Down(VkPageDown);
    Up(VkPageDown);
    PumpWindowMessages();
    // The state is already back to 0 after the pump, so only the hit tells that the key was
    // pressed.
    for (int code : {int('A'), int(PressedUp), int(KeyMouseRight), int(PressedPageDown)}) {
        EXPECT_EQ(Input.keys[code], 0) << code;
        EXPECT_EQ(Input.keyHits[code], 1) << code;
    }
    for (int code : {int('A'), int(PressedUp), int(KeyMouseRight), int(PressedPageDown)})
        EXPECT_EQ(TakeKeyPress(), code);
    // -1 means that the queue is empty.
    EXPECT_EQ(TakeKeyPress(), -1);

    TypingMode = 1;
    Down('B');
    Up('B');
    PumpWindowMessages();
    TypingMode = 0;
    EXPECT_EQ(TakeKeyPress(), -1);

    // The queue holds 32 presses. Of the 40 put in, 0 to 7 are pushed out and 8 is the oldest
    // left.
    for (int i = 0; i < 40; ++i) QueueKeyPress(i);
    EXPECT_EQ(TakeKeyPress(), 8) << "the oldest go beyond 32";
    ClearKeyPresses();
    EXPECT_EQ(TakeKeyPress(), -1);
}

TEST_F(WindowInput, ClosingTheWindowAsksTheProgramToExit) {
    platform::PostEvent(Event{EventType::Close});
    // A close only requests the exit and the pump returns false; it returns true for the Quit
    // event further down.
    EXPECT_FALSE(PumpWindowMessages());
    EXPECT_EQ(Input.exitState, ExitRequested);
    Press({}, VkUp);
    EXPECT_TRUE(record.keys.empty()) << "keys are ignored once an exit is requested";

    platform::PostEvent(Event{EventType::Quit});
    EXPECT_TRUE(PumpWindowMessages());
}

// The first flag is Ctrl: F5 gives 5 + 8 = 13. No pump is called, so the press takes effect within
// the call, and Ctrl must not stay held after it.
TEST_F(WindowInput, SimulatedKeyPressRestoresModifiers) {
    TypingMode = 1;
    SimulateKeyPress(true, false, false, VkF5);
    EXPECT_EQ(Input.typedFunctionKey, 13);
    EXPECT_FALSE(Input.ctrlHeld);
}

TEST_F(WindowInput, HandOverOfAReplayIsRefusedWhileBusy) {
    EXPECT_EQ(OnFileHandOver(1, "race"), 3);
    EXPECT_EQ(OnFileHandOver(0, "race"), 0);
    EXPECT_EQ(OnFileHandOver(3, "setup"), 0);
}

TEST(MainWindow, UserMoveStoresTheWindowRectangle) {
    // SDL's dummy driver needs no display. It has to be chosen before the video part starts, which
    // happens when the window is made.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(CreateMainWindow(true), 1) << platform::LastWindowError();
    // Reset after the window is made, so that nothing stored during its creation is taken for the
    // result of the move.
    Config = ConfigSettings{};
    Config.startWindowed = 1;
    Event moved{EventType::Moved};
    // Handed straight to the window procedure, without the queue.
    MainWindowProc(moved);
    EXPECT_EQ(Config.window[0], 64);
    EXPECT_EQ(Config.window[1], 32);
    EXPECT_EQ(Config.window[2], 264);
    EXPECT_EQ(Config.window[3], 432);
    EXPECT_TRUE(Timing.resizeRequest);
    platform::DestroyNativeWindow(MainWindow);
    // Cleared so that later tests do not find a pointer to the destroyed window.
    MainWindow = nullptr;
}

} // namespace

// The chat line from the window system's events: "T" on a screen opens it
// with text input started, typed text appears, Enter sends it (shown as the
// local player's own line) and stops text input again.
TEST(ChatLineFromWindowEvents, TTypeEnter) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    platform::NativeWindowDesc desc;
    desc.title = "chat";
    desc.width = 320;
    desc.height = 240;
    desc.hidden = true;
    desc.openGl = false;
    platform::NativeWindow* window = platform::CreateNativeWindow(desc);
    ASSERT_NE(window, nullptr);
    // Has to be off at the start, or finding it on after the T would prove nothing.
    EXPECT_FALSE(SDL_IsTextInputActive());
    Input = InputState{};
    TypingMode = 0;
    Messages = MessageBanks{};
    StartMode.graphics = true;
    std::snprintf(Player.name, sizeof Player.name, "Pat");
    InstallServices();
    NetSessionReset(); // offline: the local player alone
    Screen root;
    InitScreen(&root, nullptr, nullptr, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
    ShowScreen(&root);

    // Pushes press and release and pumps them together. It adds no text event, so typed text has
    // to be pushed separately.
    auto key = [](SDL_Keycode sym, SDL_Scancode code) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event s{};
            s.type = type;
            s.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            s.key.keysym.sym = sym;
            s.key.keysym.scancode = code;
            SDL_PushEvent(&s);
        }
        PumpWindowMessages();
    };
    key(SDLK_t, SDL_SCANCODE_T);
    ASSERT_NE(root.child, nullptr);
    EXPECT_TRUE(SDL_IsTextInputActive());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "hi there");
    SDL_PushEvent(&text);
    PumpWindowMessages();
    // The T that opened the line must not appear in it.
    EXPECT_STREQ(TextEntry.text, "hi there");
    key(SDLK_RETURN, SDL_SCANCODE_RETURN);
    // Gives the root its turn to run the child once after Enter; the chat line must be gone
    // afterwards.
    RunScreenChild(&root);
    EXPECT_EQ(root.child, nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());
    ASSERT_EQ(Messages.count, 1);
    EXPECT_STREQ(Messages.current[0].text, "^7Pat ^7: ^8hi there");

    // The root is a local variable, so it must stop being the current screen before the test
    // returns.
    ShowScreen(nullptr);
    StartMode = StartModeState{};
    Input = InputState{};
    TypingMode = 0;
    platform::DestroyNativeWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

// Kept outside the test because the slider in SliderFrame edits it through a pointer.
float sliderValue = 1.0f;

// Runs the child screen first, then polls, and adds the slider only if the poll returns zero. A
// closed screen ends the chain by returning null.
Screen* SliderFrame(Screen* screen) {
    if (!screen->alive) return nullptr;
    RunScreenChild(screen);
    if (ScreenPoll(screen)) return screen;
    ButtonAdd(screen, -0.5f, 0.5f, 0.5f, 0.6f, &sliderValue, 0.0f, 10.0f, "%.1f", FloatSlider,
              nullptr, nullptr);
    return screen;
}

} // namespace

// A right click on a value slider from the window system's events opens the
// entry dialog; the typed value is taken, kept to the slider's step, and a
// value beyond the range is refused with a message box.
TEST(ValueEntryFromWindowEvents, RightClickTypeEnter) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    platform::NativeWindowDesc desc;
    desc.title = "value";
    desc.width = 320;
    desc.height = 240;
    desc.hidden = true;
    desc.openGl = false;
    platform::NativeWindow* window = platform::CreateNativeWindow(desc);
    ASSERT_NE(window, nullptr);
    Input = InputState{};
    TypingMode = 0;
    Messages = MessageBanks{};
    StartMode.graphics = true;
    ResetUiTexts();
    // Other tests share these sizes, so they are put back at the end.
    int savedWidth = WindowWidth, savedHeight = WindowHeight;
    WindowWidth = 320;
    WindowHeight = 240;
    ScreenArea = {320, 240};
    UpdateViewGeometry();
    Screen root;
    InitScreen(&root, nullptr, SliderFrame, ScreenDefaultKey, ScreenDefaultMouse, nullptr, 1);
    ShowScreen(&root);
    // Clears the button input and then runs the screen once, which adds the slider again.
    auto frame = [&] {
        ButtonsResetInput();
        root.frame(&root);
    };
    auto rightClick = [] {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event s{};
            s.type = type;
            s.button.button = SDL_BUTTON_RIGHT;
            s.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            // On a 320 by 240 area the point is 160/160 - 1 = 0 across and 186/120 - 1 = 0.55
            // down, the centre of a slider reaching from -0.5 to 0.5 and from 0.5 to 0.6.
            s.button.x = 160; // the slider's middle
            s.button.y = 186;
            SDL_PushEvent(&s);
        }
        PumpWindowMessages();
    };
    // Sends the text as one text event and then Enter, all in one pump. With an empty string it
    // serves as a plain Enter.
    auto typeLine = [](const char* text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::snprintf(t.text.text, sizeof t.text.text, "%s", text);
        SDL_PushEvent(&t);
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event s{};
            s.type = type;
            s.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            s.key.keysym.sym = SDLK_RETURN;
            s.key.keysym.scancode = SDL_SCANCODE_RETURN;
            SDL_PushEvent(&s);
        }
        PumpWindowMessages();
    };

    // The slider must have been added by a frame before a click can hit it.
    frame();
    rightClick();
    ASSERT_EQ(root.child, &EntryDialog.screen);
    EXPECT_EQ(Input.screen, root.child);
    frame();
    typeLine("2.54");
    // 2.54 is within 0 to 10 and is stored as 2.5, the nearest tenth.
    EXPECT_FLOAT_EQ(sliderValue, 2.5f);
    EXPECT_EQ(root.child, nullptr);

    frame();
    rightClick();
    frame();
    // 12 is above the limit of 10, so the value stays at 2.5 and the message box takes the entry
    // dialog's place as the child.
    typeLine("12");
    EXPECT_FLOAT_EQ(sliderValue, 2.5f);
    EXPECT_EQ(root.child, &MessageDialog.screen);
    // Only the Enter matters here: it closes the box, and the entry dialog does not come back.
    typeLine("");
    EXPECT_EQ(root.child, nullptr);

    ShowScreen(nullptr);
    StartMode = StartModeState{};
    Input = InputState{};
    TypingMode = 0;
    WindowWidth = savedWidth;
    WindowHeight = savedHeight;
    platform::DestroyNativeWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
