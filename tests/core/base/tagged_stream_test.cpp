/*
 * Checks the tagged stream, which reads and writes small binary files and memory blocks behind a
 * six-letter magic and a two-byte version, and the file helpers beside it. A stream is opened or
 * created, used through the read and write calls, and closed; the same calls must give the same
 * values whether the data comes from a file or from memory. Failure does not stop a reader: past
 * the end it yields 0xFF bytes and sets the overrun mark, which callers check afterwards. Messages
 * to the user go through global hooks that a small recorder replaces during a test.
 */
#include "core/base/crc_tea.h"
#include "core/base/file_helpers.h"
#include "core/base/tagged_stream.h"
#include "core/base/ui_hooks.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The explicit length and the appended characters keep zero bytes in the string, which a plain C
// string would end at.
std::string Header(const char* magic, int hi, int lo) {
    return std::string(magic, 6) + char(hi) + char(lo);
}

std::vector<uint8_t> ReadBinary(const char* path) {
    std::vector<uint8_t> data;
    platform::ReadWholeFile(path, data);
    return data;
}

// Records what the stream asks the interface toolkit to show.
struct ShownMessages {
    std::vector<std::string> texts;
    // The hooks capture nothing and reach the recorder through this pointer, so only one recorder
    // may be alive at a time.
    static ShownMessages* current;
    ShownMessages() {
        current = this;
        Ui.showMessage = [](Screen*, const char* t) { current->texts.push_back(t); };
        // The message and its detail are joined, so a test compares the whole line the user would
        // see.
        Ui.showMessage2 = [](Screen*, const char* t, const char* d) {
            current->texts.push_back(std::string(t) + d);
        };
    }
    // Without this the hooks would go on writing to a recorder that no longer exists.
    ~ShownMessages() {
        Ui.showMessage = nullptr;
        Ui.showMessage2 = nullptr;
    }
};
ShownMessages* ShownMessages::current = nullptr;
// A non-null value to tell "has a screen" from "has none". The recording hooks ignore it, and it
// must not be dereferenced.
Screen* const AnyScreen = reinterpret_cast<Screen*>(1);

} // namespace

TEST(TaggedStream, HeaderRules) {
    struct Case {
        std::string bytes;
        int highest;
        const char* error; // null: opens
        int version;
    };
    // The version has its high byte first, so 1, 0 is 256 and later than 2. The byte 252 must be
    // read as unsigned: as a signed byte it would be -4 and slip under the limit of 251. A version
    // equal to the limit opens, as does version 0.
    const Case cases[] = {
        {Header("TVNCON", 0, 2), 2, nullptr, 2},
        {Header("TVNCON", 1, 0), 2, "File was created by a later version :", 0},
        {Header("TVNCON", 0, 252), 251, "File was created by a later version :", 0},
        {Header("TVNCON", 0, 251), 251, nullptr, 251},
        {Header("TVNCON", 0, 0), 251, nullptr, 0},
        {Header("tvnCON", 0, 2), 2, "File failed header check :", 0},
        {std::string("TVNCON\0", 7), 2, "File failed header check :", 0},
        {"", 2, "File failed header check :", 0},
    };
    TempDir dir;
    platform::MakeDirectory("data");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        platform::WriteWholeFile("data\\f.bin", c.bytes.data(), c.bytes.size());
        TaggedStream s;
        int version = -1;
        // Opened with a different letter case than it was written with, so the lookup must ignore
        // case.
        const char* error = OpenTagged(s, "data\\F.BIN", "TVNCON", version, c.highest);
        EXPECT_STREQ(error, c.error);
        EXPECT_EQ(s.HasFile(), c.error == nullptr);
        if (!c.error) {
            EXPECT_EQ(version, c.version);
        }
    }
    TaggedStream s;
    int version;
    EXPECT_STREQ(OpenTagged(s, "missing.bin", "TVNCON", version, 2), "Could not open file :");
    EXPECT_FALSE(s.HasFile());
    // Closing a stream that never opened counts as success, so callers can close without checking
    // first.
    EXPECT_TRUE(CloseTagged(s));
}

TEST(TaggedStream, FailedOpenIsShownOnTheScreenWithThePath) {
    TempDir dir;
    ShownMessages shown;
    TaggedStream s;
    int version;
    OpenTaggedFile(s, AnyScreen, "data\\misc\\none.bin", "ABCDEF", version, 1, false);
    // Without a screen the failure is silent, which is why only one message is expected below.
    OpenTaggedFile(s, nullptr, "none.bin", "ABCDEF", version, 1, false);
    EXPECT_FALSE(s.HasFile());
    // The user sees the path with '/' between its folders.
    EXPECT_EQ(shown.texts, std::vector<std::string>{"Could not open file :data/misc/none.bin"});
}

TEST(TaggedStream, ABodyLargerThanTheFormatAllowsIsNotRead) {
    TempDir dir;
    dir.Write("big.bin", std::string("BIGONE\x00\x01", 8) + std::string(100, 'x'));
    ShownMessages shown;
    TaggedStream s;
    int version;
    // The limit counts the bytes after the 8-byte header: a body of 100 is refused at 99 and opens
    // at exactly 100. The refusal shows the same message as a missing file.
    OpenTaggedFile(s, AnyScreen, "big.bin", "BIGONE", version, 1, false, 99);
    EXPECT_FALSE(s.HasFile());
    EXPECT_EQ(shown.texts, std::vector<std::string>{"Could not open file :big.bin"});
    OpenTaggedFile(s, nullptr, "big.bin", "BIGONE", version, 1, false, 100);
    ASSERT_TRUE(s.HasFile());
    EXPECT_EQ(TaggedRemaining(s), 100u);
}

// Writes every kind of value, then reads them back from the file directly,
// from the file's body in memory and from a memory block.
TEST(TaggedStream, WrittenValuesReadBackInEveryMode) {
    TempDir dir;
    TaggedStream w;
    CreateTaggedFile(w, nullptr, "v.bin", "TVNVAL", 0x0102);
    ASSERT_TRUE(w.HasFile());
    // Only the low byte is stored, so 0x1FF reads back as 255.
    WriteByte(w, 0x1FF);
    WriteShort(w, -1);
    WriteShort(w, 0x8001);
    WriteInt(w, -123456789);
    WriteFloat(w, 1.5f);
    WriteFixedString(w, "abc", 6);
    // The text is too long for its four bytes and is stored as "abc" and a zero.
    WritePaddedString(w, "abcdef", 4);
    // Ten is rounded down to whole groups of four, so 8 bytes are written, as the size below and
    // the two zero integers read later confirm.
    WriteZeros(w, 10);
    WriteBytes(w, "xyz", 3);
    EXPECT_TRUE(CloseTagged(w));
    std::vector<uint8_t> file = ReadBinary("v.bin");
    ASSERT_EQ(file.size(), 8u + 1 + 2 + 2 + 4 + 4 + 6 + 4 + 8 + 3);
    EXPECT_EQ(file[6], 1);
    EXPECT_EQ(file[7], 2);

    // Mode 0 reads from the file as it goes, 1 reads a memory block and 3 reads the file's body
    // after loading it into memory. The last argument of OpenTaggedFile picks between 0 and 3.
    for (int mode : {0, 1, 3}) {
        SCOPED_TRACE(mode);
        TaggedStream s;
        int version = 0;
        if (mode == 1) {
            // Takes no magic to compare: it only needs the 8 header bytes and takes the version
            // from them.
            ASSERT_TRUE(OpenTaggedMemory(s, file.data(), file.size(), version));
        } else {
            OpenTaggedFile(s, nullptr, "v.bin", "TVNVAL", version, 0x0102, mode == 0);
            ASSERT_TRUE(s.HasFile());
        }
        EXPECT_EQ(s.mode, mode);
        EXPECT_EQ(version, 0x0102);
        // A stored 0xFF is 255, distinct from the -1 that ReadByte gives at the end of the data.
        EXPECT_EQ(ReadByte(s), 255);
        EXPECT_EQ(ReadShort(s), -1);
        // ReadShort extends the sign, so 0x8001 comes back negative; the mask keeps the 16 bits
        // that were stored.
        EXPECT_EQ(ReadShort(s) & 0xFFFF, 0x8001);
        EXPECT_EQ(ReadInt(s), -123456789);
        EXPECT_EQ(ReadFloatClamped(s, 0.0f, 1.0f), 1.0f);
        char text[10];
        ReadBytes(s, text, 6);
        EXPECT_EQ(std::string(text, 6), std::string("abc\0\0\0", 6));
        ReadBlock(s, text, 4);
        EXPECT_EQ(std::string(text, 4), std::string("abc\0", 4));
        EXPECT_EQ(ReadInt(s), 0);
        EXPECT_EQ(ReadInt(s), 0);
        EXPECT_EQ(TaggedRemaining(s), 3u);
        ReadBlock(s, text, 3);
        EXPECT_EQ(std::string(text, 3), "xyz");
        EXPECT_FALSE(s.overrun);
        EXPECT_EQ(TaggedRemaining(s), 0u);
        CloseTagged(s);
        EXPECT_FALSE(s.HasFile());
    }
}

// Reads past the end give bytes of 0xFF in every mode and touch nothing
// beyond the data (the block sits in a heap buffer of its exact size).
TEST(TaggedStream, ReadsPastTheEndAreBounded) {
    TempDir dir;
    const std::string bytes = Header("TVNEND", 0, 1) + "\x07\x08\x09";
    platform::WriteWholeFile("e.bin", bytes.data(), bytes.size());
    // Sized to the byte, so that a memory checker can catch a read beyond the data.
    auto block = std::make_unique<uint8_t[]>(bytes.size());
    memcpy(block.get(), bytes.data(), bytes.size());
    for (int mode : {0, 1, 3}) {
        SCOPED_TRACE(mode);
        TaggedStream s;
        int version;
        if (mode == 1)
            OpenTaggedMemory(s, block.get(), bytes.size(), version);
        else
            OpenTaggedFile(s, nullptr, "e.bin", "TVNEND", version, 1, mode == 0);
        EXPECT_EQ(ReadShort(s), 0x0807);
        EXPECT_FALSE(s.overrun);
        // One byte, 0x09, is left. It becomes the low byte and the three missing ones are 0xFF,
        // giving 0xFFFFFF09, and the overrun mark is set.
        EXPECT_EQ(ReadInt(s), int32_t(0xFFFFFF09));
        EXPECT_TRUE(s.overrun);
        EXPECT_EQ(ReadByte(s), -1);
        EXPECT_EQ(ReadShort(s), -1);
        uint8_t buffer[5] = {1, 2, 3, 4, 5};
        ReadBlock(s, buffer, 5);
        for (uint8_t b : buffer) EXPECT_EQ(b, 0xFF);
    }
    TaggedStream s;
    int version = 7;
    // Five bytes cannot hold the header, so the open fails, the version becomes 0 and the stream
    // reads as one at its end.
    EXPECT_FALSE(OpenTaggedMemory(s, block.get(), 5, version));
    EXPECT_EQ(version, 0);
    EXPECT_EQ(ReadInt(s), -1);
}

TEST(TaggedStream, EncipheredMemoryReadsWholeBlocks) {
    InitCrcTable();
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t plain[32];
    // Every plain byte is 0xA0 plus its offset, so the values read below tell where the stream
    // stands.
    for (int i = 0; i < 32; ++i) plain[i] = uint8_t(0xA0 + i);
    uint8_t cipher[32];
    // TEA works on blocks of 8 bytes, and each is enciphered on its own, so a reader can decipher
    // them one at a time.
    for (int b = 0; b < 32; b += 8) TeaEncrypt(plain + b, cipher + b, key);

    TaggedStream s;
    OpenEncipheredMemory(s, cipher, sizeof cipher, key);
    EXPECT_EQ(ReadInt(s), int32_t(0xA3A2A1A0));
    EXPECT_EQ(ReadShort(s) & 0xFFFF, 0xA5A4);
    EXPECT_EQ(ReadShort(s) & 0xFFFF, 0xA7A6);
    // Eight bytes have been read, so the stream stands at the start of a block. Ten are asked for,
    // but only the one whole block is delivered: the last two bytes of the buffer stay 0x55, and
    // the stream moves on by 8, not 10.
    uint8_t buffer[10];
    memset(buffer, 0x55, sizeof buffer);
    ReadBlock(s, buffer, 10);
    EXPECT_EQ(memcmp(buffer, plain + 8, 8), 0);
    EXPECT_EQ(buffer[8], 0x55);
    EXPECT_EQ(buffer[9], 0x55);
    // Offset 16, the first byte after the block just read.
    EXPECT_EQ(ReadByte(s), 0xB0);
    EXPECT_EQ(ReadShort(s) & 0xFFFF, 0xB2B1);
    EXPECT_EQ(ReadInt(s), int32_t(0xB6B5B4B3));
    // A value that crosses into the next block is deciphered from both.
    EXPECT_EQ(ReadShort(s) & 0xFFFF, 0xB8B7);
    // The short took bytes 23 and 24, so 32 - 25 = 7 are left.
    EXPECT_EQ(TaggedRemaining(s), 7u);
    EXPECT_EQ(ReadInt(s), int32_t(0xBCBBBAB9));
    EXPECT_FALSE(s.overrun);
    // Only BD, BE and BF are left, and 0xFF fills the high byte.
    EXPECT_EQ(ReadInt(s), int32_t(0xFFBFBEBD));
    EXPECT_TRUE(s.overrun);

    // Only whole blocks are data.
    OpenEncipheredMemory(s, cipher, 7, key);
    EXPECT_EQ(ReadByte(s), -1);
}

// NaN becomes the lower bound. It compares false with everything, so two plain range comparisons
// would let it through.
TEST(TaggedStream, FloatClamping) {
    struct Case {
        float stored, expected;
    };
    const Case cases[] = {{1.5f, 1.0f}, {-0.5f, 0.0f},    {0.25f, 0.25f},
                          {NAN, 0.0f},  {INFINITY, 1.0f}, {-INFINITY, 0.0f}};
    for (const Case& c : cases) {
        // The header is left as zeros, which a memory stream accepts, and the float follows it at
        // byte 8.
        uint8_t block[12] = {};
        memcpy(block + 8, &c.stored, 4);
        TaggedStream s;
        int version;
        OpenTaggedMemory(s, block, sizeof block, version);
        EXPECT_EQ(ReadFloatClamped(s, 0.0f, 1.0f), c.expected) << c.stored;
    }
}

TEST(TaggedStream, FixedStringsAndZeros) {
    struct Case {
        const char* text;
        size_t n;
        std::string bytes;
    };
    // The field takes exactly n bytes and its last one is zero, so "abc" in 2 bytes is cut to "a",
    // in 1 byte nothing but the zero remains, and 0 writes nothing.
    const Case cases[] = {
        {"abc", 2, std::string("a\0", 2)},
        {"abc", 6, std::string("abc\0\0\0", 6)},
        {"abc", 4, std::string("abc\0", 4)},
        {"abc", 1, std::string("\0", 1)},
        {"abc", 0, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        TaggedStream w;
        CreateTaggedFile(w, nullptr, "s.bin", "TVNSTR", 1);
        WriteFixedString(w, c.text, c.n);
        WriteZeros(w, 10);
        // Three is less than one group of four and adds nothing, so the 8 zeros expected below all
        // come from the call before.
        WriteZeros(w, 3);
        CloseTagged(w);
        std::vector<uint8_t> file = ReadBinary("s.bin");
        EXPECT_EQ(std::string(file.begin() + 8, file.end()), c.bytes + std::string(8, '\0')) << c.n;
    }
}

TEST(TaggedStream, MemoryWritersAndCheckedBlocks) {
    std::vector<uint8_t> block;
    TaggedStream w;
    CreateTaggedMemory(w, block, "TVNMEM", 0x0203);
    WriteInt(w, -2);
    // Has text after its first zero, to show later that ReadFixedString clears it.
    WriteBytes(w, "ab\0cd\0", 6);
    WriteBytes(w, "full", 4);
    CloseTagged(w);
    WriteInt(w, 9); // a closed writer writes nowhere
    ASSERT_EQ(block.size(), 8u + 4 + 6 + 4);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 8), std::string("TVNMEM\2\3", 8));

    // The block opens only with the right magic, a version no higher than the limit and at least
    // the 8 header bytes. Version 0x0203 fails against 0x0202, and 7 bytes are one too few.
    struct Case {
        const char* magic;
        int highest;
        size_t size;
        bool opens;
    } cases[] = {{"TVNMEM", 0x0203, block.size(), true},
                 {"TVNMEM", 0x0202, block.size(), false},
                 {"TVNMEX", 0x0300, block.size(), false},
                 {"TVNMEM", 0x0300, 7, false}};
    for (const Case& c : cases) {
        TaggedStream r;
        int version = 0;
        EXPECT_EQ(OpenTaggedBlock(r, block.data(), c.size, c.magic, version, c.highest), c.opens)
            << c.magic << " " << c.highest << " " << c.size;
        if (!c.opens) {
            // A refused block leaves a stream with nothing to read.
            EXPECT_EQ(TaggedRemaining(r), 0u);
            continue;
        }
        EXPECT_EQ(version, 0x0203);
        EXPECT_EQ(ReadInt(r), -2);
        // Fixed strings read back cleared after their first zero and always
        // ending in one.
        char text[6];
        ReadFixedString(r, text, sizeof text);
        EXPECT_EQ(std::string(text, sizeof text), std::string("ab\0\0\0\0", 6));
        char cut[4];
        // Takes all four bytes of "full" from the stream, but the last gives way to the ending
        // zero.
        ReadFixedString(r, cut, sizeof cut);
        EXPECT_EQ(std::string(cut, sizeof cut), std::string("ful\0", 4));
        EXPECT_FALSE(r.overrun);
    }
}

TEST(TaggedStream, CreateRefusesABadMagicAndAnUncreatableFile) {
    TempDir dir;
    ShownMessages shown;
    TaggedStream w;
    // A magic of five letters is refused before the file is created, so nothing is left on disk.
    CreateTaggedFile(w, AnyScreen, "five.bin", "TVNFI", 1);
    EXPECT_FALSE(w.HasFile());
    EXPECT_FALSE(platform::FileExists("five.bin"));
    // The message shows the path as given, with its backslashes, while a failed open shows it with
    // '/'.
    CreateTaggedFile(w, AnyScreen, "no\\such\\folder\\x.bin", "TVNSIX", 1);
    EXPECT_FALSE(w.HasFile());
    WriteInt(w, 5); // writes to no file are dropped
    EXPECT_EQ(shown.texts,
              (std::vector<std::string>{"Id length not 6",
                                        "Could not create file :no\\such\\folder\\x.bin"}));
}

TEST(FileHelpers, ExistSizeTimeAppend) {
    TempDir dir;
    dir.Write("data\\a.txt", "hello");
    EXPECT_EQ(FileExists("DATA\\A.TXT"), 1);
    EXPECT_EQ(FileExists("data\\b.txt"), 0);
    // A folder does not count as a file.
    EXPECT_EQ(FileExists("data"), 0);
    EXPECT_EQ(GetFileSize("data\\a.txt"), 5u);
    // A missing file gives size 0, the same as an empty one, so only FileExists can tell them
    // apart.
    EXPECT_EQ(GetFileSize("data\\b.txt"), 0u);
    EXPECT_EQ(GetFileMinutes("data\\b.txt"), 0u);
    // Minutes since 1601: now is between the years 2020 and 2100.
    uint32_t minutes = GetFileMinutes("data\\a.txt");
    // 11644473600 seconds lie between 1601 and 1970, and 525960 is the number of minutes in a year
    // of 365.25 days. Adding 50 and 130 years gives 2020 and 2100.
    EXPECT_GT(minutes, 11644473600u / 60 + 50u * 525960);
    EXPECT_LT(minutes, 11644473600u / 60 + 130u * 525960);
    // The check creates the file when it is missing, as the next line shows.
    EXPECT_EQ(CanAppendFile("data\\new.txt"), 1);
    EXPECT_EQ(FileExists("data\\new.txt"), 1);
    EXPECT_EQ(CanAppendFile("data"), 0);
}

// CompareFiles gives 1 for equal, 2 for different and 0 when a file cannot be read.
TEST(FileHelpers, CopyAndCompare) {
    TempDir dir;
    std::string big(10000, 'q');
    big[9000] = 'x';
    dir.Write("a.bin", big);
    ASSERT_EQ(CopyFileData("a.bin", "b.bin"), 1);
    EXPECT_EQ(CompareFiles("a.bin", "b.bin"), 1);
    dir.Write("c.bin", big + "!");
    EXPECT_EQ(CompareFiles("a.bin", "c.bin"), 2);
    std::string other = big;
    // The files differ only in their last byte, so the comparison has to run to the very end.
    other[9999] = 'y';
    dir.Write("d.bin", other);
    EXPECT_EQ(CompareFiles("a.bin", "d.bin"), 2);
    EXPECT_EQ(CompareFiles("a.bin", "missing.bin"), 0);
    EXPECT_EQ(CopyFileData("missing.bin", "e.bin"), 0);
    // A copy that fails for lack of a source must not leave an empty target behind.
    EXPECT_EQ(FileExists("e.bin"), 0);
    dir.Write("empty.bin", "");
    // Copying no bytes is still a success and creates the target, and two empty files compare as
    // equal.
    EXPECT_EQ(CopyFileData("empty.bin", "f.bin"), 1);
    EXPECT_EQ(CompareFiles("empty.bin", "f.bin"), 1);
}
