/*
 * Fills a fixed page of text lines from an open file, wrapping by measured width, and hands the
 * lines to the user interface as labels. LoadTextPage reads character by character, asking
 * PageReader whether the current line is full and how much of its end moves down. TextPageInit
 * must come first, since loading uses the page's code page setting and leaves lines it does not
 * reach as they were.
 */
#include "core/base/text.h"

#include "core/base/ui_hooks.h"

#include <cstring>

namespace {

constexpr int MaxLineLength = TextPage::LineSize - 1;

struct PageReader {
    TextPage& page;
    FILE* file;
    int codePage;
    float size;
    float width;
    bool hasLeadBytes;

    bool Fits(const char* line, int length) const {
        // Fewer than eight characters always fit, so even a very small width cannot produce a line
        // without progress.
        if (length < 8) return true;
        if (length >= MaxLineLength) return false;
        // Measures the line before the new character is added. Without a measuring hook only the
        // 127-character limit wraps.
        float measured = Ui.measureText ? Ui.measureText(line, size, codePage) : 0.0f;
        return measured < width;
    }

    // The characters that move from a full line to the next: the part after a
    // blank, ")" or "-" in its last quarter, or else a double-byte lead byte
    // whose trail byte has not come. Cuts the line there; returns the count.
    int SplitPoint(char* line, int length) const {
        // With 40 characters, positions 39 down to 30 are searched; a blank at 35 stays on the
        // line and the four characters after it move. With no break there, the word itself is cut.
        for (int i = length - 1; i >= length - length / 4; --i)
            if (line[i] == ' ' || line[i] == ')' || line[i] == '-') return length - 1 - i;
        if (!hasLeadBytes) return 0;
        int i = 0;
        bool reported = false;
        // Walks from the start because a trail byte can have the value of a lead byte, so the last
        // byte alone does not tell which it is.
        while (i < length) {
            uint8_t c = uint8_t(line[i]);
            if (c < 32 && !reported && Ui.messageError) {
                Ui.messageError("Invalid character");
                reported = true;
            }
            if (Ui.isLeadByte(codePage, c)) {
                if (i + 1 == length) return 1;
                i += 2;
            } else {
                ++i;
            }
        }
        return 0;
    }
};

bool CodePageHasLeadBytes(int codePage) {
    if (!Ui.isLeadByte) return false;
    for (int b = 128; b < 256; ++b)
        if (Ui.isLeadByte(codePage, uint8_t(b))) return true;
    return false;
}

// Skips a first line that starts with "@", then the line ends that follow.
void SkipPreamble(FILE* file) {
    int c = getc(file);
    if (c == '@') {
        while ((c = getc(file)) != EOF && c != '\n' && c != '\r') {
        }
        if (c == '\r') getc(file);
    } else if (c != EOF) {
        ungetc(c, file);
    }
    // Runs for every page, so the line end left after a page's closing backslash is dropped here
    // and gives no empty first line.
    while ((c = getc(file)) == '\r' || c == '\n') {
    }
    if (c != EOF) ungetc(c, file);
}

// A carriage return ends a line; a line feed right after it belongs to it.
void FinishLineEnd(FILE* file, int c) {
    if (c != '\r') return;
    int next = getc(file);
    if (next != '\n' && next != EOF) ungetc(next, file);
}

} // namespace

void TextPageInit(TextPage& page, int defaultCodePage) {
    memset(page.lines, 0, sizeof page.lines);
    page.defaultCodePage = defaultCodePage;
}

void LoadTextPage(TextPage& page, FILE* file, const char* firstLine, float scale, float width) {
    int codePage = page.defaultCodePage ? 0 : TranslationCodePage;
    PageReader reader{page, file, codePage, 0.85f * scale, width, CodePageHasLeadBytes(codePage)};
    SkipPreamble(file);
    int line = 0;
    if (firstLine) BoundedCopy(page.lines[line++], firstLine, TextPage::LineSize);
    page.lines[line][0] = 0;
    int length = 0;
    while (line < TextPage::Lines) {
        int c = getc(file);
        // Carriage returns at the start of a line are dropped, so an empty line counts through its
        // line feed.
        if (length == 0)
            while (c == '\r') c = getc(file);
        if (c == EOF) break;
        char* text = page.lines[line];
        if (c == '\r' || c == '\n') {
            FinishLineEnd(file, c);
            text[length] = 0;
            length = 0;
            if (++line < TextPage::Lines) page.lines[line][0] = 0;
            continue;
        }
        // Only a backslash at the start of a line read from the file ends the page; after a wrap
        // the character is stored without coming back to this test.
        if (c == '\\' && length == 0) break;
        if (!reader.Fits(text, length)) {
            if (line == TextPage::Lines - 1) break;
            int moved = reader.SplitPoint(text, length);
            char* next = page.lines[line + 1];
            memcpy(next, text + length - moved, size_t(moved));
            // Zeroing the moved characters also ends the old line at the split.
            memset(text + length - moved, 0, size_t(moved));
            length = moved;
            text = next;
            ++line;
        }
        text[length++] = char(c);
        text[length] = 0;
    }
}

// Empty lines in between are not counted: for "A", "" and "B" with n = 3 this returns 2, while
// TextPageLineCount gives 3.
int TextPageLimitLines(TextPage& page, int n) {
    if (n < 0) n = 0;
    int count = 0;
    for (int i = 0; i < TextPage::Lines; ++i) {
        if (i >= n)
            memset(page.lines[i], 0, TextPage::LineSize);
        else if (page.lines[i][0])
            ++count;
    }
    return count;
}

int TextPageLineCount(const TextPage& page) {
    for (int i = TextPage::Lines; i > 0; --i)
        if (page.lines[i - 1][0]) return i;
    return 0;
}

int DrawTextPage(const TextPage& page, float left, float right, float top, float step,
                 uint32_t colour) {
    int count = TextPageLineCount(page);
    float y = top;
    // y also grows for empty lines, so they stay visible as gaps.
    for (int i = 0; i < count; ++i, y += step)
        if (page.lines[i][0] && Ui.addLabel)
            Ui.addLabel(left, y, right, y + step, page.lines[i], colour, page.defaultCodePage != 0);
    return count;
}
