// The outside programs' buttons: the store, their drawing and clicks, the
// user's clearing keys, and their relay between the host and its guests.
#include "external/telvex_buttons.h"

#include "core/base/message_colours.h"
#include "core/base/packet_types.h"
#include "external/telvex_local.h"
#include "net/packets.h"
#include "race/race_net.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/dialogs.h"

#include <algorithm>
#include <cstring>

// Two sets laid end to end: set 0 holds what came through the host, set 1 what this computer's own
// programs sent. The place within a set is the click ID, so a new button with the same ID replaces
// the old one.
TelvexButton TelvexButtons[2 * TelvexButtonsPerSet];
char TelvexHostPrefixes[8] = {};

namespace {

// The inst byte holds the client's slot in bits 0..2 and this flag in bit 3, so its low four bits
// tell slot 3 behind the host (3) from local slot 3 (11).
constexpr uint8_t kInstLocal = 8;
constexpr uint8_t kInstAlways = 0x80;
constexpr uint8_t kStyleClickable = 8;
constexpr int kMaxTypedText = 95;

// Bits: 1 a button is stored, 2 one is clickable, 4 one reaches into the area tested in
// UpdateSummary, 8 one is always on. It must be rebuilt whenever a stored head changes or a button
// goes.
int summary = 0; ///< TelvexButtonSummary, program lifetime with the store

int EntryOf(const uint8_t* packet) {
    return ((packet[5] & kInstLocal) ? TelvexButtonsPerSet : 0) + packet[4];
}

void UpdateSummary() {
    summary = 0;
    for (const TelvexButton& b : TelvexButtons) {
        if (!b.used) continue;
        const uint8_t* h = b.head;
        summary |= 1;
        if (h[6] & kStyleClickable) summary |= 2;
        // Bytes 8, 9 and 11 are left, top and height. The last test is on the bottom edge: top 20
        // with height 10 ends at 30 and does not count, height 11 does.
        if (h[8] <= 110 && h[9] <= 170 && h[9] + h[11] > 30) summary |= 4;
        if (h[5] & kInstAlways) summary |= 8;
    }
}

void FreeSet(int set) {
    for (int i = 0; i < TelvexButtonsPerSet; ++i)
        TelvexButtons[set * TelvexButtonsPerSet + i] = TelvexButton{};
    UpdateSummary();
}

bool SetHoldsAny(int set) {
    for (int i = 0; i < TelvexButtonsPerSet; ++i)
        if (TelvexButtons[set * TelvexButtonsPerSet + i].used) return true;
    return false;
}

// A relayed packet and a client's packet differ in their first two bytes.
void Swap(uint8_t* packet) {
    // A client's packet has its size first and its type second, a relayed one the type first. The
    // change is made in place, so callers pass a copy they own.
    std::swap(packet[0], packet[1]);
}

// A packet of a client without local buttons goes to the connection it
// names, or to every connection with 255 (the host handles its own).
void RelayToConnections(uint8_t* packet, int size, int ucid) {
    Swap(packet);
    if (ucid == 255)
        BroadcastRacePacket(packet, size);
    else
        SendRacePacketToConnection(RaceConnectionIndex(ucid), packet, size);
}

// The caption of a caption text, and the button's own text.
const char* TextOf(const TelvexButton& b, const char** caption) {
    // A leading zero byte marks a caption: 0 "Name" 0 "Bob" gives the caption "Name" and the text
    // "Bob". Both results point into b.text and hold until the button is changed or deleted.
    const std::string& t = b.text;
    *caption = nullptr;
    if (t.empty() || t[0] != 0) return t.c_str();
    *caption = t.c_str() + 1;
    size_t end = t.find('\0', 1);
    return end == std::string::npos ? "" : t.c_str() + end + 1;
}

const UiColour* StyleColour(int style) {
    const InterfaceColourSet& c = InterfaceColours;
    const UiColour* colours[8] = {&c.bigText,      &c.titleGrey,      &c.textUnselected,
                                  &c.textSelected, &c.textString,     &c.buttonGreen,
                                  &c.buttonRed,    &c.textUnavailable};
    return colours[style & 7];
}

// Sends a click or typed text to the button's owner: a local button's
// client directly, any other's through the host as a game packet.
void ToOwner(uint8_t* packet, int size, uint8_t inst) {
    if (inst & kInstLocal) return TelvexSendToSlot(packet, inst & 7);
    Swap(packet);
    SendRacePacketToHost(packet, size);
}

void ButtonTyped(Screen*, const char* text, intptr_t entry) {
    // The button may have been replaced or deleted while the text entry was open, so its use, its
    // type-in limit and the length are checked against what the store holds now.
    const TelvexButton& b = TelvexButtons[std::clamp<intptr_t>(entry, 0, 511)];
    const int most = b.head[7] & 0x7F;
    if (!b.used || most == 0 || int(std::strlen(text)) > most)
        return TelvexMessage("Telvex :", "invalid text entry");
    uint8_t packet[104];
    TelvexFillHeader(packet, sizeof packet, VX_BTNTYPE, b.head[2]);
    packet[4] = b.head[4];
    packet[5] = b.head[5];
    packet[6] = b.head[7];
    std::strncpy(reinterpret_cast<char*>(packet + 8), text, 95);
    ToOwner(packet, sizeof packet, b.head[5]);
}

void ButtonClicked(Screen* screen, intptr_t clickFlags, intptr_t entry) {
    const TelvexButton& b = TelvexButtons[std::clamp<intptr_t>(entry, 0, 511)];
    if (!b.used) return TelvexMessage("Telvex :", "button click on invalid button");
    // Byte 7 makes it a type-in button: the low seven bits are the greatest length, and the top
    // bit starts the entry with the present text if that fits. 0x94 means up to 20 characters with
    // the text filled in.
    if (b.head[7]) {
        if (screen && screen->child) return;
        const char* caption;
        const char* text = TextOf(b, &caption);
        const int most = std::min(b.head[7] & 0x7F, kMaxTypedText);
        const char* prompt = caption ? caption : text[0] ? text : "?";
        const char* initial = (b.head[7] & 0x80) && int(std::strlen(text)) <= most ? text : "";
        OpenTextEntry(screen, ButtonTyped, prompt, most, entry, initial, 0, 0, nullptr);
        return;
    }
    uint8_t packet[8];
    TelvexFillHeader(packet, sizeof packet, VX_BTNCLICK, b.head[2]);
    packet[4] = b.head[4];
    packet[5] = b.head[5];
    packet[6] = uint8_t(clickFlags);
    ToOwner(packet, sizeof packet, b.head[5]);
}

// Immediate packets 42, 45, 46 and 47 from a connection (0: the host's own).
// What comes through the host is never a local program's: it goes to set 0.
void OnRelayedButtonPacket(const uint8_t* relayed, int length, int connection) {
    if (length < 8) return;
    uint8_t p[kVxMaxSize] = {};
    std::memcpy(p, relayed, size_t(length));
    Swap(p);
    switch (p[1]) {
    case VX_BTN:
        if (length < TelvexButtonHeadSize) return;
        // Without this a relayed button could land in set 1 and replace one from a program on this
        // computer.
        p[5] &= ~kInstLocal;
        TelvexStorePacket(p, length);
        return;
    case VXP_BFN:
        p[4] = uint8_t(RaceConnectionId(connection));
        p[6] &= ~kInstLocal;
        if (p[3] == 0) return DeleteTelvexButton(p);
        if (p[3] == 1) return DeleteSlotButtons(p[6] & 15);
        if (p[3] == 2 || p[3] == 3) TelvexSendToPlain(p);
        return;
    default: // a click or typed text on a guest's screen, for this host's client
        // The sender is taken from the connection the packet came over, so the client learns who
        // clicked or typed.
        p[3] = uint8_t(RaceConnectionId(connection));
        TelvexSendToSlot(p, p[5] & 7);
    }
}

// Immediate packet 84 on a guest: u8 84, 3 zero bytes, 8 prefix characters.
void OnPrefixPacket(const uint8_t* packet, int length, int) {
    if (length < 12) return;
    std::memcpy(TelvexHostPrefixes, packet + 4, sizeof TelvexHostPrefixes);
}

} // namespace

int TelvexButtonSummary() {
    return summary;
}

bool TelvexStorePacket(const uint8_t* packet, int size) {
    TelvexButton& b = TelvexButtons[EntryOf(packet)];
    // Zero width or height means a change of text alone: the button must exist, and its head with
    // place and style stays. size must be at least TelvexButtonHeadSize, or the text length below
    // would wrap.
    const bool create = packet[10] != 0 && packet[11] != 0;
    if (!create && !b.used) {
        TelvexMessage("VX_BTN", "- invalid dimensions");
        return false;
    }
    if (create) b = TelvexButton{};
    b.text.assign(reinterpret_cast<const char*>(packet) + TelvexButtonHeadSize,
                  size_t(size - TelvexButtonHeadSize));
    if (!b.text.empty() && b.text.back() != 0) b.text.append(4, '\0');
    if (create) {
        std::memcpy(b.head, packet, TelvexButtonHeadSize);
        b.used = true;
        UpdateSummary();
    }
    return true;
}

void DeleteTelvexButton(const uint8_t* packet) {
    // A function packet has the click ID in byte 5 and the inst in byte 6, one further on than a
    // button packet, so EntryOf does not fit here.
    TelvexButtons[((packet[6] & kInstLocal) ? TelvexButtonsPerSet : 0) + packet[5]] =
        TelvexButton{};
    UpdateSummary();
}

void DeleteSlotButtons(int inst) {
    for (TelvexButton& b : TelvexButtons)
        if (b.used && (b.head[5] & 15) == inst) b = TelvexButton{};
    UpdateSummary();
}

void FreeHostButtons() {
    FreeSet(0);
}

void FreeProgramButtons() {
    FreeSet(1);
}

void DrawTelvexButtons(Screen* screen, bool all) {
    TelvexInterfaceFlag = true;
    // Set 0 comes first, so when the button list fills up, buttons of local programs are left out
    // before those from the host.
    for (int i = 0; i < 2 * TelvexButtonsPerSet && Buttons.count < kMaxButtons; ++i) {
        const TelvexButton& b = TelvexButtons[i];
        if (!b.used || (!all && !(b.head[5] & kInstAlways))) continue;
        const uint8_t* h = b.head;
        // Positions are hundredths counted from -1: 50 gives -0.5 and 100 gives 0, the middle.
        const float left = h[8] * 0.01f - 1, top = h[9] * 0.01f - 1;
        const int style = h[6];
        const int type = (style & 0x40)   ? PanelLabelLeft
                         : (style & 0x80) ? PanelLabelRight
                                          : PanelLabelCentre;
        const int shade = (style & 0x20) ? 2 : (style & 0x10) ? 0 : 1;
        const char* caption;
        const char* text = TextOf(b, &caption);
        const bool clickable = style & kStyleClickable;
        ButtonAddText(clickable ? screen : nullptr, left, top, left + h[10] * 0.01f,
                      top + h[11] * 0.01f, i, text, 0, shade, type, StyleColour(style),
                      clickable ? ButtonClicked : nullptr);
    }
}

void TelvexHandleButton(int slot, const uint8_t* packet, int size) {
    if (packet[4] > TelvexMaxClickId) return TelvexMessage("VX_BTN", "- invalid ClickID");
    if (packet[7] && (packet[5] & kInstAlways))
        return TelvexMessage("VX_BTN", "- TypeIn buttons can't be always on");
    uint8_t p[kVxMaxSize];
    std::memcpy(p, packet, size_t(size));
    // The client's own low four bits give way to its slot, so that clicks find their way back to
    // it: 0x83 from slot 2 becomes 0x82, and 0x8A once the local flag is added.
    p[5] = uint8_t((p[5] & 0xF0) | slot);
    if (Telvex.slots[slot].flags & VxFlagLocalButtons) {
        p[5] |= kInstLocal;
        TelvexStorePacket(p, size);
        return;
    }
    RelayToConnections(p, size, p[3]);
}

void TelvexHandleButtonFunction(int slot, const uint8_t* packet) {
    if (packet[5] > TelvexMaxClickId) return TelvexMessage("VXP_BFN", "- invalid ClickID");
    uint8_t p[TelvexButtonFunctionSize];
    std::memcpy(p, packet, sizeof p);
    p[6] = uint8_t(slot);
    if (Telvex.slots[slot].flags & VxFlagLocalButtons) {
        p[6] |= kInstLocal;
        if (p[3] == 0) {
            DeleteTelvexButton(p);
        } else if (p[3] == 1) {
            DeleteSlotButtons(p[6]);
        }
        return;
    }
    // Functions 2 and 3 report a user's clearing key and travel towards the clients, so they are
    // not relayed from one.
    if (p[3] <= 1) RelayToConnections(p, sizeof p, p[4]);
}

// Every connection deletes the buttons of the client in this slot.
void RelayButtonsCleared(int slot) {
    uint8_t p[TelvexButtonFunctionSize];
    TelvexFillHeader(p, sizeof p, VXP_BFN, 0);
    p[3] = 1;
    // The local flag stays clear, so the receivers delete this slot's buttons from set 0 alone.
    p[6] = uint8_t(slot);
    Swap(p);
    BroadcastRacePacket(p, sizeof p);
}

// Fills packet in the relayed byte order: function 2 when the set held buttons, which are then
// freed, and 3 when there was nothing to free, so the programs hear of the key either way.
void ClearButtonSet(int set, uint8_t (&packet)[TelvexButtonFunctionSize]) {
    const bool held = SetHoldsAny(set);
    if (held) FreeSet(set);
    packet[0] = ImmediateRelayButtonFunction;
    packet[1] = TelvexButtonFunctionSize;
    packet[2] = 0;
    packet[3] = held ? 2 : 3;
    for (int i = 4; i < TelvexButtonFunctionSize; ++i) packet[i] = 0;
}

void ClearHostButtons() {
    uint8_t packet[TelvexButtonFunctionSize];
    ClearButtonSet(0, packet);
    SendRacePacketToHost(packet, TelvexButtonFunctionSize);
}

void ClearLocalProgramButtons() {
    uint8_t packet[TelvexButtonFunctionSize];
    ClearButtonSet(1, packet);
    Swap(packet);
    TelvexSendToLocal(packet, TelvexButtonFunctionSize);
}

void InstallButtonRelays() {
    // One handler serves these types and tells them apart by the type byte; any type it does not
    // name is treated as a click or typed text.
    for (int type : {ImmediateRelayButtonFunction, ImmediateRelayButton, ImmediateRelayButtonClick,
                     ImmediateRelayButtonText})
        ImmediatePacketHandlers[type] = OnRelayedButtonPacket;
    ImmediatePacketHandlers[ImmediateTelvexPrefix] = OnPrefixPacket;
}
