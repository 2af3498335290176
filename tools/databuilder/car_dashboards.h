#pragma once
// The dashboard of a default car: its style byte and layout block.

struct Car;

void FillCarDashboard(Car& car, const char* code);
