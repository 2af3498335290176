/*
 * Hands a car between the local user and driverless running, changing the car's state, the
 * session's pointer and the view mode together.
 */
#include "race/car_handover.h"

#include "core/base/config.h"
#include "core/base/game_state.h"
#include "race/game_session.h"
#include "race/race_record.h"
#include "vehicle/car.h"
#include "vehicle/car_place.h"

void ReleaseOwnCar(GameSession& game) {
    Car* car = game.ownCar;
    if (!car) return;
    CarSetDriverless(*car);
    // viewedCar is left alone, so the released car can stay in view.
    game.ownCar = nullptr;
    RaceView.viewMode = 2;
}

void TakeOverCar(GameSession& game, RaceRecord& race, int slot) {
    if (slot < 0 || slot >= race.playerCount || !race.slots[slot].car) return;
    Car& car = *race.slots[slot].car;
    CarSetDriven(car);
    game.ownCar = game.viewedCar = &car;
    RaceView.noCarInView = false;
    RaceView.viewMode = Config.driverPosView == 0 ? 3 : 4;
}
