#pragma once
// Virtual-key codes: the one table of key codes. The event backend turns the
// system's keys into them, the window procedure keeps its key states by them
// and controller assignments store them. Letters and digits are their upper
// case characters ('A'..'Z', '0'..'9').

namespace platform {

enum VirtualKey : int {
    VkBack = 0x08,
    VkTab = 0x09,
    VkClear = 0x0C,
    VkReturn = 0x0D,
    VkShift = 0x10,
    VkControl = 0x11,
    VkAlt = 0x12,
    VkPause = 0x13,
    VkCapsLock = 0x14,
    VkEscape = 0x1B,
    VkSpace = 0x20,
    VkPageUp = 0x21,
    VkPageDown = 0x22,
    VkEnd = 0x23,
    VkHome = 0x24,
    VkLeft = 0x25,
    VkUp = 0x26,
    VkRight = 0x27,
    VkDown = 0x28,
    VkPrintScreen = 0x2C,
    VkInsert = 0x2D,
    VkDelete = 0x2E,
    VkLeftWindows = 0x5B,
    VkRightWindows = 0x5C,
    VkApplication = 0x5D,
    VkNumpad0 = 0x60, ///< to VkNumpad0 + 9
    VkMultiply = 0x6A,
    VkAdd = 0x6B,
    VkSubtract = 0x6D,
    VkDecimal = 0x6E,
    VkDivide = 0x6F,
    VkF1 = 0x70, ///< F1..F24 follow in order
    VkF2 = 0x71,
    VkF3 = 0x72,
    VkF5 = 0x74,
    VkF9 = 0x78,
    VkF12 = 0x7B,
    VkF13 = 0x7C,
    VkNumLock = 0x90,
    VkScrollLock = 0x91,
    VkSemicolon = 0xBA,
    VkEquals = 0xBB,
    VkComma = 0xBC,
    VkMinus = 0xBD,
    VkPeriod = 0xBE,
    VkSlash = 0xBF,
    VkBackquote = 0xC0,
    VkLeftBracket = 0xDB,
    VkBackslash = 0xDC,
    VkRightBracket = 0xDD,
    VkQuote = 0xDE,
    VkLess = 0xE2,
};

} // namespace platform
