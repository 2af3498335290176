#pragma once
// The car values that every peer of a session must hold alike, as four
// running CRC-32 values the session's state checksum compares: a the body
// (mass, drive, drag, aids), b the axles and their tyres with the friction of
// each tyre type, c the engine, d the race progress.

#include <cstdint>

struct Car;

struct CarChecks {
    uint32_t body = 0;
    uint32_t wheels = 0;
    uint32_t engine = 0;
    uint32_t progress = 0;
};

// Continues the four running values over one car (the caller chains them
// over every car in the game's order).
void ComputeCarChecksums(const Car& car, CarChecks& checks);
