#pragma once
// A clock that moves only when told to, or by the time slept on it.

#include "platform/time.h"

#include <vector>

class FakeClock final : public platform::Clock {
public:
    uint32_t now = 0;
    std::vector<uint32_t> sleeps;

    uint32_t Now() override { return now; }
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
};
