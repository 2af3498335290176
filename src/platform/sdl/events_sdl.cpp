// SDL events to platform::Event records. Keys are mapped to virtual-key codes
// by one table; typed text (UTF-8) is converted to code-page bytes with iconv.
// Characters that a Windows keyboard produces besides text (Enter, Escape,
// Backspace, Tab, Ctrl + letter, and any key while the left Alt is held) are
// made here from the key-down, since SDL reports no text for them.
#include "platform/clipboard.h"
#include "platform/events.h"
#include "platform/keys.h"
#include "platform/process.h"

#include <SDL.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace platform {

namespace {

std::deque<Event> posted;
std::deque<Event> pending; // native events already translated, waiting
iconv_t converter = (iconv_t)-1;
int converterPage = 0;

int FunctionKey(SDL_Keycode k) {
    if (k >= SDLK_F1 && k <= SDLK_F12) return VkF1 + (k - SDLK_F1);
    if (k >= SDLK_F13 && k <= SDLK_F24) return VkF13 + (k - SDLK_F13);
    return 0;
}

// Keypad keys: digits with Num Lock on, the navigation keys they carry with it off.
int KeypadKey(SDL_Keycode k, bool numLock) {
    static const int nav[10] = {VkInsert, VkEnd,   VkDown, VkPageDown, VkLeft,
                                VkClear,  VkRight, VkHome, VkUp,       VkPageUp};
    int digit = -1;
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) digit = 1 + (k - SDLK_KP_1);
    if (k == SDLK_KP_0) digit = 0;
    if (digit >= 0) return numLock ? VkNumpad0 + digit : nav[digit];
    switch (k) {
    case SDLK_KP_PERIOD:
        return numLock ? VkDecimal : VkDelete;
    case SDLK_KP_MULTIPLY:
        return VkMultiply;
    case SDLK_KP_PLUS:
        return VkAdd;
    case SDLK_KP_MINUS:
        return VkSubtract;
    case SDLK_KP_DIVIDE:
        return VkDivide;
    case SDLK_KP_ENTER:
        return VkReturn;
    default:
        return 0;
    }
}

int NamedKey(SDL_Keycode k) {
    switch (k) {
    case SDLK_BACKSPACE:
        return VkBack;
    case SDLK_TAB:
        return VkTab;
    case SDLK_CLEAR:
        return VkClear;
    case SDLK_RETURN:
        return VkReturn;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VkShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VkControl;
    case SDLK_LALT:
    case SDLK_RALT:
        return VkAlt;
    case SDLK_PAUSE:
        return VkPause;
    case SDLK_CAPSLOCK:
        return VkCapsLock;
    case SDLK_ESCAPE:
        return VkEscape;
    case SDLK_SPACE:
        return VkSpace;
    case SDLK_PAGEUP:
        return VkPageUp;
    case SDLK_PAGEDOWN:
        return VkPageDown;
    case SDLK_END:
        return VkEnd;
    case SDLK_HOME:
        return VkHome;
    case SDLK_LEFT:
        return VkLeft;
    case SDLK_UP:
        return VkUp;
    case SDLK_RIGHT:
        return VkRight;
    case SDLK_DOWN:
        return VkDown;
    case SDLK_PRINTSCREEN:
        return VkPrintScreen;
    case SDLK_INSERT:
        return VkInsert;
    case SDLK_DELETE:
        return VkDelete;
    case SDLK_LGUI:
        return VkLeftWindows;
    case SDLK_RGUI:
        return VkRightWindows;
    case SDLK_APPLICATION:
        return VkApplication;
    case SDLK_NUMLOCKCLEAR:
        return VkNumLock;
    case SDLK_SCROLLLOCK:
        return VkScrollLock;
    case SDLK_SEMICOLON:
        return VkSemicolon;
    case SDLK_EQUALS:
    case SDLK_PLUS:
        return VkEquals;
    case SDLK_COMMA:
        return VkComma;
    case SDLK_MINUS:
        return VkMinus;
    case SDLK_PERIOD:
        return VkPeriod;
    case SDLK_SLASH:
        return VkSlash;
    case SDLK_BACKQUOTE:
        return VkBackquote;
    case SDLK_LEFTBRACKET:
        return VkLeftBracket;
    case SDLK_BACKSLASH:
        return VkBackslash;
    case SDLK_RIGHTBRACKET:
        return VkRightBracket;
    case SDLK_QUOTE:
        return VkQuote;
    case SDLK_LESS:
        return VkLess;
    default:
        return 0;
    }
}

// Letters and digits by the key's label (the layout), else by its position.
int VirtualKey(const SDL_Keysym& sym) {
    SDL_Keycode k = sym.sym;
    if (int vk = FunctionKey(k)) return vk;
    if (int vk = KeypadKey(k, (sym.mod & KMOD_NUM) != 0)) return vk;
    if (int vk = NamedKey(k)) return vk;
    if (k >= 'a' && k <= 'z') return int(k - 'a' + 'A');
    if (k >= '0' && k <= '9') return int(k);
    SDL_Scancode s = sym.scancode;
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return 'A' + (s - SDL_SCANCODE_A);
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return '1' + (s - SDL_SCANCODE_1);
    if (s == SDL_SCANCODE_0) return '0';
    return 0;
}

// The character a key-down gives besides typed text, or 0.
int KeyDownCharacter(const SDL_Keysym& sym, int vk) {
    bool ctrl = (sym.mod & KMOD_CTRL) != 0;
    bool leftAlt = (sym.mod & KMOD_LALT) != 0 && !ctrl;
    if (vk == VkReturn || vk == VkEscape || vk == VkBack || vk == VkTab) return vk;
    if (leftAlt) {
        if (sym.sym >= SDLK_KP_1 && sym.sym <= SDLK_KP_9) return '1' + (sym.sym - SDLK_KP_1);
        if (sym.sym == SDLK_KP_0) return '0';
        if (sym.sym >= 32 && sym.sym < 127) return int(sym.sym);
        return 0;
    }
    if (ctrl && (sym.mod & KMOD_ALT) == 0 && vk >= 'A' && vk <= 'Z') return vk - 'A' + 1;
    return 0;
}

uint8_t HeldButtons(Uint32 state) {
    uint8_t held = 0;
    if (state & SDL_BUTTON_LMASK) held |= HeldLeft;
    if (state & SDL_BUTTON_RMASK) held |= HeldRight;
    if (state & SDL_BUTTON_MMASK) held |= HeldMiddle;
    return held;
}

uint8_t CurrentButtons(int* x, int* y) {
    return HeldButtons(SDL_GetMouseState(x, y));
}

// Decodes one UTF-8 sequence at p (advancing it); malformed bytes give
// themselves.
uint32_t NextCodePoint(const unsigned char*& p) {
    uint32_t cp = *p;
    int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
    if (extra) cp &= 0x3F >> extra;
    ++p;
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// UTF-8 to code-page bytes, at most size - 1 of them and always terminated;
// characters the code page lacks are left out, pairs are kept whole. When
// byteOfChar is given, it receives the byte position of character charIndex.
void Utf8ToCodePage(const char* utf8, char* out, size_t size, int charIndex = -1,
                    int* byteOfChar = nullptr) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    size_t n = 0;
    for (int index = 0; *p; ++index) {
        if (byteOfChar && index == charIndex) *byteOfChar = int(n);
        uint8_t bytes[2];
        int k = CodePointToCodePage(NextCodePoint(p), bytes);
        if (n + size_t(k) + 1 > size) break;
        for (int i = 0; i < k; ++i) out[n++] = char(bytes[i]);
    }
    if (byteOfChar && *byteOfChar < 0) *byteOfChar = int(n);
    out[n] = 0;
}

// Code-page bytes to UTF-8; empty when the code page cannot be converted.
std::string CodePageToUtf8(const char* text) {
    std::string result;
    char name[16];
    std::snprintf(name, sizeof name, "CP%d", converterPage ? converterPage : 1252);
    iconv_t back = iconv_open("UTF-8", name);
    if (back == (iconv_t)-1) return result;
    size_t inLeft = std::strlen(text);
    std::string out(inLeft * 4 + 4, '\0');
    char* inPtr = const_cast<char*>(text);
    char* outPtr = out.data();
    size_t outLeft = out.size();
    // Bytes the code page does not define are skipped.
    while (inLeft > 0) {
        if (iconv(back, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        ++inPtr;
        --inLeft;
    }
    iconv_close(back);
    result.assign(out.data(), out.size() - outLeft);
    return result;
}

// The clipboard when there is no window system (tests, the dedicated host).
std::string localClipboard;

void QueueComposition(const char* utf8, int start) {
    Event e;
    e.type = EventType::Composition;
    int cursor = -1;
    Utf8ToCodePage(utf8 ? utf8 : "", e.composition, sizeof e.composition, start, &cursor);
    e.key = cursor;
    pending.push_back(e);
}

void QueueTextInput(const char* utf8) {
    // Text typed with the left Alt held was delivered from the key-down already.
    if ((SDL_GetModState() & KMOD_LALT) && !(SDL_GetModState() & KMOD_CTRL)) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint32_t cp = *p;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (extra) cp &= 0x3F >> extra;
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) cp = (cp << 6) | (*p++ & 0x3F);
        uint8_t bytes[2];
        int n = CodePointToCodePage(cp, bytes);
        Event e;
        e.type = EventType::Char;
        if (n == 0) {
            e.character = int(cp);
            pending.push_back(e);
        }
        for (int i = 0; i < n; ++i) {
            e.character = bytes[i];
            pending.push_back(e);
        }
    }
}

// Key-downs that came in while text input was off carry no text events; when
// a text line opens, those still waiting to be read (typed right after the
// key that opened it, on a busy machine) get their text from the key itself.
// Session of one text line: set by StartTextInput, cleared by StopTextInput.
int keysWithoutText = 0;

// The text of a key without a text event: the layout's character of a plain
// key, a letter in capitals with Shift or Caps Lock. Shifted keys other than
// letters and keys with Ctrl, Alt or AltGr give nothing: their characters
// depend on the layout beyond what the key code tells.
void QueueKeyText(const SDL_Keysym& sym) {
    if (sym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_MODE)) return;
    SDL_Keycode c = sym.sym;
    if (c < 32 || c == SDLK_DELETE || (c & SDLK_SCANCODE_MASK) || c > 0x10FFFF) return;
    bool shift = (sym.mod & KMOD_SHIFT) != 0, caps = (sym.mod & KMOD_CAPS) != 0;
    if (c >= 'a' && c <= 'z') {
        if (shift != caps) c -= 'a' - 'A';
    } else if (shift) {
        return;
    }
    char utf8[5] = {};
    uint32_t cp = uint32_t(c);
    if (cp < 0x80) {
        utf8[0] = char(cp);
    } else if (cp < 0x800) {
        utf8[0] = char(0xC0 | cp >> 6), utf8[1] = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        utf8[0] = char(0xE0 | cp >> 12), utf8[1] = char(0x80 | (cp >> 6 & 0x3F));
        utf8[2] = char(0x80 | (cp & 0x3F));
    } else {
        utf8[0] = char(0xF0 | cp >> 18), utf8[1] = char(0x80 | (cp >> 12 & 0x3F));
        utf8[2] = char(0x80 | (cp >> 6 & 0x3F)), utf8[3] = char(0x80 | (cp & 0x3F));
    }
    QueueTextInput(utf8);
}

void QueueKey(const SDL_KeyboardEvent& k) {
    bool withoutText = k.type == SDL_KEYDOWN && keysWithoutText > 0;
    if (withoutText) --keysWithoutText;
    int vk = VirtualKey(k.keysym);
    if (vk != 0) {
        Event e;
        e.type = k.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        e.key = vk;
        pending.push_back(e);
    }
    if (k.type != SDL_KEYDOWN) return;
    if (int c = vk != 0 ? KeyDownCharacter(k.keysym, vk) : 0) {
        Event ch;
        ch.type = EventType::Char;
        ch.character = c;
        pending.push_back(ch);
    } else if (withoutText) {
        QueueKeyText(k.keysym);
    }
}

void QueueWindowEvent(const SDL_WindowEvent& w) {
    Event e;
    Uint32 flags = SDL_GetWindowFlags(SDL_GetWindowFromID(w.windowID));
    e.minimised = (flags & SDL_WINDOW_MINIMIZED) != 0;
    switch (w.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        e.type = EventType::Activated;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        e.type = EventType::Deactivated;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        e.type = EventType::Resized;
        if (w.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            pending.push_back(e); // the user's resize also ends a size-move
            e.type = EventType::Moved;
        }
        break;
    case SDL_WINDOWEVENT_MOVED:
        e.type = EventType::Moved;
        break;
    case SDL_WINDOWEVENT_CLOSE:
        e.type = EventType::Close;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        e.type = EventType::Exposed;
        break;
    case SDL_WINDOWEVENT_LEAVE:
        e.type = EventType::MouseLeave;
        break;
    default:
        return;
    }
    pending.push_back(e);
}

void QueueMouse(const SDL_Event& s) {
    Event e;
    switch (s.type) {
    case SDL_MOUSEMOTION:
        e.type = EventType::MouseMove;
        e.x = s.motion.x;
        e.y = s.motion.y;
        e.buttons = HeldButtons(s.motion.state);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        e.type =
            s.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseButtonDown : EventType::MouseButtonUp;
        if (s.button.button == SDL_BUTTON_LEFT)
            e.button = MouseLeft;
        else if (s.button.button == SDL_BUTTON_RIGHT)
            e.button = MouseRight;
        else if (s.button.button == SDL_BUTTON_MIDDLE)
            e.button = MouseMiddle;
        else
            return;
        e.x = s.button.x;
        e.y = s.button.y;
        e.buttons = CurrentButtons(nullptr, nullptr);
        break;
    case SDL_MOUSEWHEEL:
        if (s.wheel.y == 0) return;
        e.type = EventType::MouseWheel;
        e.wheel = s.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -s.wheel.y : s.wheel.y;
        e.buttons = CurrentButtons(&e.x, &e.y);
        break;
    default:
        return;
    }
    pending.push_back(e);
}

void Translate(const SDL_Event& s) {
    switch (s.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        QueueKey(s.key);
        break;
    case SDL_TEXTINPUT:
        QueueTextInput(s.text.text);
        break;
    case SDL_TEXTEDITING:
        QueueComposition(s.edit.text, s.edit.start);
        break;
    case SDL_TEXTEDITING_EXT: // a composition too long for the plain event
        QueueComposition(s.editExt.text, s.editExt.start);
        SDL_free(s.editExt.text);
        break;
    case SDL_WINDOWEVENT:
        QueueWindowEvent(s.window);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        QueueMouse(s);
        break;
    case SDL_KEYMAPCHANGED:
        pending.push_back(Event{EventType::InputLanguage});
        break;
    case SDL_QUIT:
        pending.push_back(Event{EventType::Quit});
        break;
    default:
        break;
    }
}

} // namespace

bool SetTextInputCodePage(int codePage) {
    if (codePage == converterPage) return true;
    char name[16];
    std::snprintf(name, sizeof name, "CP%d", codePage);
    iconv_t c = iconv_open(name, "UTF-32LE");
    if (c == (iconv_t)-1) return false;
    if (converter != (iconv_t)-1) iconv_close(converter);
    converter = c;
    converterPage = codePage;
    return true;
}

int CodePointToCodePage(uint32_t codePoint, uint8_t out[2]) {
    if (codePoint < 128) {
        out[0] = uint8_t(codePoint);
        return 1;
    }
    if (converter == (iconv_t)-1 && !SetTextInputCodePage(1252)) return 0;
    uint8_t in[4] = {uint8_t(codePoint), uint8_t(codePoint >> 8), uint8_t(codePoint >> 16),
                     uint8_t(codePoint >> 24)};
    char* inPtr = reinterpret_cast<char*>(in);
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 4, outLeft = 2;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1)) return 0;
    return int(2 - outLeft);
}

void StartTextInput() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (!SDL_IsTextInputActive())
        keysWithoutText =
            std::max(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 0);
    SDL_StartTextInput();
}

void StopTextInput() {
    keysWithoutText = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
}

bool TextInputActive() {
    return SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsTextInputActive();
}

void SetTextInputArea(int x, int y, int width, int height) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Rect area{x, y, width, height};
    SDL_SetTextInputRect(&area);
}

bool SetClipboardBytes(const char* text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        localClipboard = text;
        return true;
    }
    std::string utf8 = CodePageToUtf8(text);
    return SDL_SetClipboardText(utf8.c_str()) == 0;
}

bool GetClipboardBytes(char* out, size_t size) {
    if (size == 0) return false;
    out[0] = 0;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (localClipboard.empty()) return false;
        // Kept as bytes already: cut to fit without splitting a pair is the
        // caller's business (the entry line checks every byte it types).
        std::snprintf(out, size, "%s", localClipboard.c_str());
        return true;
    }
    if (!SDL_HasClipboardText()) return false;
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return false;
    Utf8ToCodePage(utf8, out, size);
    SDL_free(utf8);
    return true;
}

void PostEvent(const Event& event) {
    posted.push_back(event);
}

bool PollEvent(Event& event) {
    if (TakeQuitSignal()) {
        event = Event{};
        event.type = EventType::Quit;
        return true;
    }
    if (!posted.empty()) {
        event = posted.front();
        posted.pop_front();
        return true;
    }
    SDL_Event s;
    while (pending.empty() && SDL_WasInit(SDL_INIT_EVENTS) && SDL_PollEvent(&s)) Translate(s);
    if (pending.empty()) return false;
    event = pending.front();
    pending.pop_front();
    return true;
}

} // namespace platform
