#pragma once
// Writes small character set files for tests: shapes given by their points
// and triangles, code pages of entries, double-byte pages.

#include "core/base/tagged_stream.h"
#include "ui/charset.h"

#include <string>
#include <vector>

struct TestCharset {
    int version = kCharacterSetVersion;
    std::vector<CharacterShape> shapes;    ///< written as the shape count
    std::vector<CodePageRecord> codePages; ///< number and entries written
    std::vector<DoubleBytePage> dbPages;

    // Shapes 0..kShapeCount-1 with shape i one point at x = advances[i] (1 when
    // missing), and one Latin code page mapping bytes 32..126 to shapes 0..94.
    static TestCharset Simple() {
        TestCharset set;
        set.shapes.resize(kShapeCount);
        for (int i = 1; i < 96; ++i) set.shapes[size_t(i)].points = {{float(2 + i % 5), 0}};
        CodePageRecord latin;
        latin.number = 1252;
        for (int b = 32; b < 256; ++b)
            latin.entries[b - 32].shape = uint16_t(b < 127 ? b - 32 : 95);
        set.codePages.push_back(latin);
        return set;
    }

    bool Write(const std::string& path) const {
        TaggedStream s;
        CreateTaggedFile(s, nullptr, path.c_str(), "KQCHAR", version);
        if (!s.HasFile()) return false;
        WriteCharacterSetBody(s, shapes.data(), int(shapes.size()), codePages, dbPages);
        return CloseTagged(s);
    }
};
