#pragma once
// The system clipboard as text in the keyboard code page (the code page set
// with SetTextInputCodePage): bytes are converted to and from the clipboard's
// UTF-8 here. Without a window system the clipboard is kept inside the process.

#include <cstddef>

namespace platform {

// Replaces the clipboard's text; false when the clipboard refused it.
bool SetClipboardBytes(const char* text);
// Reads at most size - 1 bytes of the clipboard's text into out (always
// terminated); characters the code page cannot hold are left out, and a
// double-byte character that would not fit whole is dropped. False when the
// clipboard holds no text.
bool GetClipboardBytes(char* out, size_t size);

} // namespace platform
