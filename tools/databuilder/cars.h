#pragma once
// The 20 default car definitions "data\veh\<car code>.veh", written through
// the program's writer and read back through its reader. Needs the car models
// and the default engines written first.

bool WriteDefaultCars();
// The two-letter code of the model a car code's car is built on; "" for an
// unknown car.
const char* CarModelOfCode(const char* code);
