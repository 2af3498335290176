// The race step takes nothing from the heap once the field is under way:
// every buffer the step uses is made with the race, the world or the car.
// The program's operator new is replaced here by one that counts its calls
// while a step runs (the rest of this test program allocates as usual).
#include "race_fixture.h"

#include "vehicle/car.h"
#include "vehicle/car_damage.h"

#include <cstdlib>
#include <new>

namespace {

bool CountingAllocations = false;
long AllocationsCounted = 0;

} // namespace

void* operator new(std::size_t size) {
    if (CountingAllocations) ++AllocationsCounted;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return ::operator new(size);
}

// The library's temporary buffers come from the nothrow forms; they must
// come from the same heap as the deletes below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (CountingAllocations) ++AllocationsCounted;
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Twelve computer drivers on the long circuit of Harnwick, past the start
// and through the first corners: the drivers' planning, the world step with
// the cars' sub-steps and their contacts (with each other and the track),
// the race rules and the replay record; then the first dent of every car,
// whose shape the next step rebuilds. The frame's last step (2) also
// gathers the viewed car's nearby objects.
TEST_F(RaceSession, ARaceStepUnderWayTakesNoMemoryFromTheHeap) {
    LoadTrack("Harnwick", "HY", 1);
    RaceRecord& race = *InitRace();
    SetRaceLength(race, 3);
    race.wind = 0;
    race.aiSkill = 4;
    for (int i = 0; i < 12; ++i) {
        PlayerInfo info{};
        info.type = PlayerLocalAi;
        info.id = uint8_t(i + 1);
        info.controlFlags = ControlFlagAutoClutch;
        ASSERT_EQ(NewPlayerSlot(race, info), i);
        ASSERT_TRUE(ApplyCarChoice(race.slots[i].carInfo, "Karvel Pica"));
    }
    GameSession* game = Start();
    ASSERT_NE(game, nullptr);
    const uint32_t green = uint32_t(race.countdown) * 100;
    while (CurrentGame && race.step < green + 600) GameStep(*game, 1, 0);
    ASSERT_NE(CurrentGame, nullptr);
    int moving = 0;
    for (int i = 0; i < race.playerCount; ++i) moving += race.slots[i].car->speed > 2;
    EXPECT_EQ(moving, race.playerCount) << "the field is under way";
    // Then every car's first dent: its shape is rebuilt in the next step.
    for (bool dents : {false, true}) {
        for (int i = 0; dents && i < race.playerCount; ++i)
            CarAddDamagePoint(*race.slots[i].car,
                              {uint8_t(i % 8), 90, PackDamageDirection({0.6f, -0.8f, 0})});
        AllocationsCounted = 0;
        for (int i = 0; i < 300 && CurrentGame; ++i) {
            CountingAllocations = true;
            GameStep(*game, i % 2 ? 2 : 1, 0);
            CountingAllocations = false;
        }
        EXPECT_EQ(AllocationsCounted, 0) << (dents ? "after the first dents" : "under way");
    }
    EndAndClose();
    FreeRace(&race);
}

} // namespace
