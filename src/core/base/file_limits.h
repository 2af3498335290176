#pragma once
// The largest file of each kind the program reads. A larger file is damaged or
// not what its name says, and is refused before it is read, so a stray huge
// file costs neither minutes nor memory.

#include <cstddef>

constexpr size_t kKiB = 1024, kMiB = 1024 * kKiB;

// cfg.txt, the card, update and interface files (a few kB when valid) and
// parameter files of the command line.
constexpr size_t kSettingsFileLimit = 256 * kKiB;
// A language file: one line of at most 127 characters per text.
constexpr size_t kLanguageFileLimit = 2 * kMiB;
// The welcome text and the host's track list.
constexpr size_t kHostTextFileLimit = 256 * kKiB;
// Raw, JPEG and DDS images: the largest valid one is a 4096 x 4096 DDS image
// of 32-bit pixels with its mip maps (about 90 MB).
constexpr size_t kImageFileLimit = 96 * kMiB;
// Replays, setups and layouts handed over on the command line.
constexpr size_t kHandOverFileLimit = 256 * kMiB;
// The body of a tagged binary file read into memory (3D objects, engines,
// the character set, colours, views, calibration, ...).
constexpr size_t kTaggedBodyLimit = 64 * kMiB;
