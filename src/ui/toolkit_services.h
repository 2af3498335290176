#pragma once
// Services of the layers above the toolkit (the race session, the network
// session, the outside-program server and the screens) that the toolkit calls
// back into. The program fills them at start-up; until then a null entry gives
// the plain behaviour noted beside it.

struct Screen;

struct ToolkitServices {
    // A key the screens do not use themselves, for the running game. Null:
    // the key is dropped.
    void (*forwardKeyToGame)(int key) = nullptr;
    // Ends a drag of the replay position bar. Null: nothing to end.
    void (*replayBarCancelDrag)() = nullptr;
    // Switches the sound output off or on, with a message line. Null: nothing.
    void (*toggleSound)() = nullptr;
    // The help text screen on a topic, for the caller to attach as its child.
    // Null: no help screen.
    Screen* (*openHelpScreen)(Screen* screen, const char* title, const char* topic,
                              int flag) = nullptr;
    // The network session's connections, for chat lines: slots in use (slot 0
    // the host), a slot's player name, unique connection id and the player id
    // of its race entry. Null: no connections, so no chat line is accepted.
    int (*connectionCount)() = nullptr;
    const char* (*connectionName)(int slot) = nullptr;
    int (*connectionId)(int slot) = nullptr;
    int (*connectionPlayerId)(int slot) = nullptr;
    // Copies a new message line to the outside programs: the chat sender's
    // connection id, player id and user type (1 player, 2 outside program), the
    // sender prefix length and the text; all four numbers 0 for a line that is
    // not chat. Null: nobody is listening.
    bool (*relayActive)() = nullptr;
    void (*relayMessage)(int connectionId, int playerId, int userType, int prefixLength,
                         const char* text) = nullptr;
    // Runs a line of the chat entry as a typed command or chat line; origin a
    // CommandOrigin (core/base/command_origin.h). Null: the line is dropped.
    void (*runCommand)(const char* text, int quiet, int origin) = nullptr;
    // 1 when a command may run now, 0 (with a beep) when one ran too recently;
    // asked before the chat line opens. Null: always 1.
    int (*commandFloodGuard)() = nullptr;
    // Whether a chat line starting with this character comes from an outside
    // program. Null: none does.
    bool (*isOutsidePrefix)(char c) = nullptr;
};

// Program lifetime: filled once at start-up.
extern ToolkitServices Toolkit;
