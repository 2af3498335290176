#pragma once
// Small file helpers over program paths (relative to the program folder, '\'
// allowed, names matched without regard to case).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 1 when the file opens for binary reading, else 0.
int FileExists(const char* path);
// Length in bytes, 0 when the file cannot be opened.
uint32_t GetFileSize(const char* path);
// Last write time in whole minutes since 1 January 1601 UTC (low 32 bits), 0
// when there is no such file.
uint32_t GetFileMinutes(const char* path);
// 1 when the file opens for appending (an empty file is created when there is
// none), else 0.
int CanAppendFile(const char* path);
// Copies the whole source over the target (created or truncated). 1 on
// success, 0 when the source cannot be read (or is larger than the largest
// handed-over file) or the target not written.
int CopyFileData(const char* source, const char* target);
// 1 when both files hold the same bytes, 2 when they differ, 0 when either
// cannot be opened.
int CompareFiles(const char* first, const char* second);

// Reads a whole file of at most maxSize bytes. 0 when it is missing, larger or
// unreadable (out is then empty).
int ReadSmallFile(const char* path, std::vector<uint8_t>& out, size_t maxSize);

// Whether a name (a driver's, a controller model's) may become a file name in
// a data folder: not empty, no '/', '\', ':' and no "..".
bool NameFitsFileName(const char* name);
// A skin name (or car code) that may become part of a file name or a URL
// path: 1 to 15 letters, digits, '_' and '-'.
bool SkinNameValid(const char* name);
// NameFitsFileName, and for a refused name the message line
// "Name not usable for a file : <name>".
bool NameFitsFileNameOrSay(const char* name);
// "<folder>\<name>.<extension>" into out, the name cut so that the file name
// stays within what the file system takes. A name NameFitsFileNameOrSay
// refuses gives its message line and false.
bool DataFilePath(char* out, size_t outSize, const char* folder, const char* name,
                  const char* extension);

// A program path as the user is shown it, in message lines and boxes: with
// '/' between its folders.
std::string ShownPath(const char* path);
