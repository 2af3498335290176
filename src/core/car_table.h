#pragma once
// The 20 drivable cars, rows 1..20 (indexes and mask bits 0..19).

constexpr int kCarCount = 20;

// Row index 0..19 of a three-letter code, compared without case; -1 when none.
int CarIndexFromShort(const char* code);
// The full display name of row index 0..19.
const char* CarFullName(int index);
