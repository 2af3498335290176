#pragma once
// The car state block that a computer sends now and then for its own car so
// that the others show the same engine condition, fuel, wheel damage, tyre
// wear and temperatures on that car; and the reset request a guest sends to
// have its car put back on the track.

#include "core/base/packet_types.h"
#include "vehicle/car_place.h"

#include <cstdint>

constexpr int CarStatePacketSize = 56;  ///< a frame packet FrameCarState
constexpr int CarResetRequestSize = 24; ///< an immediate packet ImmediateCarResetRequest

void BuildCarStatePacket(const Car& car, uint8_t (&packet)[CarStatePacketSize], uint8_t playerId);
// Applies a received block to a car moved by another computer. False, with
// the car untouched, when the block is not a car state block of the right
// size or the car is driven here.
bool ApplyCarStatePacket(Car& car, const uint8_t* packet, int length);

// A reset request from the car and its request.
void BuildResetRequestPacket(const CarResetRequest& request, uint8_t playerId,
                             uint8_t (&packet)[CarResetRequestSize]);
// The request a received packet carries; false when it is not a reset request
// of the right size or its values cannot be a place on a track (a lateral
// offset that is not a number or beyond 1 km).
bool ReadResetRequestPacket(const uint8_t* packet, int length, CarResetRequest& request,
                            uint8_t& playerId);
