#pragma once
// Collects the message lines that the layers beneath the toolkit and beside it
// add through the base's message seam (plain, error, notice and remote lines
// alike), while the object lives; the seam is restored afterwards.

#include "core/base/ui_hooks.h"

#include <string>
#include <vector>

class MessageCapture {
public:
    MessageCapture() : saved_(Ui) {
        current = this;
        Ui.message = [](const char* text, int) { current->lines.push_back(text); };
        Ui.messageError = [](const char* text) { current->lines.push_back(text); };
        Ui.notice = [](const char* text) { current->lines.push_back(text); };
        Ui.messageRemote = [](const char* text, int) { current->lines.push_back(text); };
    }
    ~MessageCapture() {
        Ui = saved_;
        current = nullptr;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // A line that holds the text.
    bool Has(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // Lines that are exactly the text.
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines) n += line == text;
        return n;
    }

    std::vector<std::string> lines;

private:
    UiHooks saved_;
    static inline MessageCapture* current = nullptr;
};
