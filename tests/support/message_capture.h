#pragma once
// Collects the message lines that the layers beneath the toolkit add through
// the base's message seam, while the object lives.

#include "core/base/ui_hooks.h"

#include <string>
#include <vector>

class MessageCapture {
public:
    MessageCapture() {
        current = this;
        Ui.message = [](const char* text, int) { current->lines.push_back(text); };
        Ui.messageError = [](const char* text) { current->lines.push_back(text); };
    }
    ~MessageCapture() {
        Ui.message = nullptr;
        Ui.messageError = nullptr;
        current = nullptr;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    bool Has(const std::string& text) const {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> lines;

private:
    static inline MessageCapture* current = nullptr;
};
