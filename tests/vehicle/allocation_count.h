#pragma once
// Every allocation of the vehicle test program is counted (allocation_count.cpp
// replaces the global allocation functions), so that a test can show that the
// world step makes none.

#include <atomic>

extern std::atomic<long> Allocations; // program lifetime, never reset
