#pragma once
// A car changing hands in a running race: the local driver lets go of his
// car, which goes on driverless (moved by the positions of the peer that
// drives it now), or the local user takes a car over and drives it.

struct GameSession;
struct RaceRecord;

// The own car goes on driverless; the view leaves the cockpit.
void ReleaseOwnCar(GameSession& game);
// The slot's car becomes the own car: driven here, viewed from the driver's
// seat.
void TakeOverCar(GameSession& game, RaceRecord& race, int slot);
