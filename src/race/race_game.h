#pragma once
// The game step: the physics world over the loaded track with the race's
// cars, stepped every 10 ms. The race session starts a game over the loaded
// track world, adds its cars onto the start grid and ends the game; the
// session's net frames run the steps (SessionGame hooks, filled at start-up).

#include "vehicle/car_checksums.h"

#include <cstdint>

struct Car;
struct CarViewState;
struct PlayerInputState;
struct TrackWorld;

// Starts a game over the world (the current track world): builds the
// physics' view of the track. A game already running is ended first. False
// without a world.
bool RaceGameStart(TrackWorld* world);
// Adds a car (not owned; it must outlive the game or be removed by
// RaceGameEnd) on start position gridPosition of the world, dropped onto the
// track and awake. Returns its index, or -1 when no game runs, the car is
// already in it or the game holds the most cars it can.
int RaceGameAddCar(Car* car, int gridPosition);
// Ends the game: the physics scene and set are emptied; the cars stay with
// their owner.
void RaceGameEnd();
// One 10 ms step of the world with every car; nothing without a game.
void RaceGameStep();
// The steps run since the game started (0 without a game).
uint32_t RaceGameStepCount();
// The car driven by the player here (the first car added), or null.
Car* RaceGamePlayerCar();
// What the cameras see of car index (as RaceGameAddCar returned it), filled
// when the car is added and after every step; null for no such car.
CarViewState* RaceGameCarView(int index);
// The player's input state for the player's car; the game frame sets its
// screen facts (keys live, child screen open, own car viewed) every frame.
PlayerInputState& RaceGamePlayerInput();
// The car checks chained over every car in the game's order, for the
// session's state checksum; all zero without a game.
CarChecks RaceGameCarChecks();
