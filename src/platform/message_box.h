#pragma once
// Message boxes for fatal errors and warnings. The text always goes to
// stderr; with a display the box is shown as well (modal), so a headless run
// never blocks.

#include <string_view>

namespace platform {

enum class BoxIcon { Error, Warning, Information };

void ShowMessageBox(std::string_view text, std::string_view caption, BoxIcon icon);

// A Yes/No question; true for Yes. Headless, the question goes to stderr and
// the answer is No.
bool AskYesNo(std::string_view text, std::string_view caption);

// Tests and headless runs turn boxes into stderr lines.
void SetMessageBoxesHeadless(bool headless);

} // namespace platform
