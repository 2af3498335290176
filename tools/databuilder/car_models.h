#pragma once
// The car models "data\veh\<model code>.vob", read back after writing.

bool WriteCarModels();

// The driver's eye above his seat point (the figure's head, m).
constexpr float DriverEyeHeight = 0.78f;
// Where a model's driver seat stands along the car (m, y forward from the
// middle): in its seat, some 1.05 m behind the windscreen foot, with the
// steering wheel 0.47 m and the clock 0.7 m before his eyes.
float DriverSeatY(const char* model);
