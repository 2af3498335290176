#pragma once
// A car driven here as its position packets carry it: the inverse of the
// receiving car's decoding (vehicle/car_position_packet.h).

#include "net/positions.h"

struct Car;

CarSnapshot SnapshotOfCar(const Car& car);
