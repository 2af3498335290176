#pragma once
// Indices of the 24-colour message palette: the colour argument of every
// message line, whichever layer adds it. The toolkit owns the palette's
// values; this is the one list of their names.

enum MessageColour : int {
    ColourBlack = 0,
    ColourRed = 1,
    ColourChat = 2,   ///< green: chat lines from players
    ColourAction = 3, ///< yellow: "/me" lines and highlights
    ColourBlue = 4,
    ColourMagenta = 5,
    ColourCyan = 6,
    ColourWhite = 7,
    ColourSystem = 8, ///< grey: system lines
    ColourError = 9,  ///< light red: errors
    ColourLightGreen = 10,
    ColourLightYellow = 11,
    ColourLightBlue = 12,
    ColourLightMagenta = 13,
    ColourLightCyan = 14,
    ColourOrange = 15,
    ColourWarning = 16, ///< peach: warnings
    ColourAmber = 17,
    ColourInfo = 18, ///< light grey: plain information
    ColourDarkGrey = 19,
    ColourNearBlack = 20,
    ColourDarkRed = 21,
    ColourMidGreen = 22,
    ColourMidBlue = 23,
    MessageColourCount = 24,
};
