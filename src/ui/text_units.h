#pragma once
// Splits a text into characters and escapes, shared by measuring and drawing.

#include <cstdint>

struct TextUnit {
    enum Kind { Character, Colour, CallColourAndPage, CallColour, CallColourPageZero, Nothing };
    Kind kind = Nothing;
    uint8_t byte = 0;   ///< Character: the byte to look up
    uint8_t colour = 0; ///< Colour: bits 1 red, 2 green, 4 blue
};

// Reads the unit at p and moves p past it (never past the terminator). Code
// page letter escapes select their code page here and give Nothing.
TextUnit NextTextUnit(const uint8_t*& p);
