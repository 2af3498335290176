#pragma once
// The host's list of banned user names, kept in "data\misc\bans.ban". Every
// operation reads the file afresh and writes it back, so the file is the list.
//
// File: a tagged stream "TVNBAN" version 246; then s32 block count (written
// 0; a reader skips that many 16-byte blocks, 0..50 accepted), s32 entry
// count, and the entries of 40 bytes: user name (24, zero-ended), u32 low and
// u32 high of the ban time (100 ns units since 1601, UTC), u32 length in
// hours, 4 zero bytes.

#include <cstddef>
#include <cstdint>

constexpr int kMaxBans = 400;
constexpr const char* kBanFilePath = "data\\misc\\bans.ban";

struct BanEntry {
    char userName[24];
    uint64_t time; ///< when it was imposed, 100 ns units since 1601
    uint32_t hours;
};

struct BanList {
    int count = 0;
    BanEntry entries[kMaxBans];
};
// Program lifetime: LoadBans refills it from the file before every change or
// test; ClearBans empties it.
extern BanList Bans;
void ClearBans();

// Reads the file: a missing file leaves the list as it was; a block count
// outside 0..50 or a negative entry count shows "File is corrupted :" and
// empties the list; more than 400 entries are cut to 400. Expired entries
// are dropped afterwards.
void LoadBans();
// The list from a file image (the reader LoadBans uses); false when the image
// is corrupt (the list is then empty) or not a ban file (the list untouched).
bool ReadBanImage(const uint8_t* data, size_t size);
bool SaveBans();
// Drops every entry whose time has run out at now (more time than its length
// has passed).
void DropExpiredBans(uint64_t now);

// Loads, drops the expired and searches without regard to case.
bool IsBanned(const char* userName);
// Renews an entry of that name or appends one (the oldest goes when the list
// is full): days x 24 hours, 12 hours for 0 days. The file is saved.
void AddBan(const char* userName, int days, uint64_t now);
// Loads, removes every entry of that name, saves.
void UnbanUser(const char* userName);
