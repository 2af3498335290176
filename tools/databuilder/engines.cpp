// The 20 default engines. Each car has its own engine: displacement,
// cylinders and layout, a turbo where the car has one, the torque and speed
// factors that shape its curve within its class, and its rev limit. The
// factors are chosen so that the engine model gives the torque and power of a
// real engine of that kind (a 2.0 litre road engine: about 190 N·m at
// 4800 rpm and 115 kW; the GT engines peak higher and later). The sound
// keeps the default parameters with a pulse tone of its own and a synthesised
// exhaust pulse (the one wave an engine needs to be heard).
#include "engines.h"

#include "core/base/car_table.h"
#include "vehicle/engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

namespace {

struct EngineSpec {
    const char* car;
    float displacement; ///< cm^3
    int cylinders;
    int layout;
    float maxBoost;  ///< bar; 0 without turbo
    float turboSize; ///< turbo inertia shape
    float torqueFactor, speedFactor, peakSpeedFactor;
    float torqueLimit; ///< N·m, 0 none
    int revLimitRpm;
    float pulseTone;
};

const EngineSpec Specs[CarCount] = {
    // car   cc    cyl layout       boost  size  torque speed peak  limit rpm    tone
    {"KPN", 1390, 4, LayoutInline, 0, 0, 0.72f, 1.25f, 0.50f, 0, 6800, 2.0f},
    {"KDN", 1598, 4, LayoutInline, 0, 0, 0.76f, 1.30f, 0.56f, 0, 7000, 2.1f},
    {"KDW", 1598, 4, LayoutInline, 0.9f, 0.25f, 0.58f, 1.50f, 0.46f, 0, 6800, 2.2f},
    {"DH4", 1796, 4, LayoutInline, 0, 0, 0.80f, 1.30f, 0.62f, 0, 7200, 2.0f},
    {"PKE", 1297, 4, LayoutInline, 0, 0, 0.76f, 1.05f, 0.56f, 0, 7600, 2.3f},
    {"YK4", 1998, 4, LayoutInline, 0, 0, 0.84f, 1.25f, 0.68f, 0, 7000, 1.9f},
    {"YK6", 2597, 6, LayoutInline, 0, 0, 0.80f, 1.00f, 0.56f, 0, 7000, 1.8f},
    {"SDW", 649, 2, LayoutInline, 0, 0, 0.94f, 1.40f, 0.86f, 0, 10500, 2.6f},
    {"JP1", 1108, 3, LayoutInline, 0, 0, 0.72f, 1.30f, 0.50f, 0, 6500, 1.9f},
    {"DIV", 2995, 6, LayoutV, 0, 0, 0.84f, 1.20f, 0.62f, 0, 7500, 1.7f},
    {"PQ5", 2319, 5, LayoutInline, 1.0f, 0.25f, 0.58f, 1.45f, 0.48f, 0, 6800, 1.9f},
    {"PEK", 1998, 4, LayoutInline, 0, 0, 0.78f, 0.85f, 0.60f, 0, 8500, 2.3f},
    {"KPD", 1390, 4, LayoutInline, 0, 0, 0.72f, 0.90f, 0.50f, 0, 7800, 2.2f},
    {"JPD", 1108, 3, LayoutInline, 0, 0, 0.84f, 0.70f, 0.48f, 0, 8000, 2.1f},
    {"PE8", 3996, 8, LayoutV, 0, 0, 0.76f, 1.10f, 0.62f, 0, 8500, 1.6f},
    {"PKD", 1297, 4, LayoutInline, 0, 0, 0.72f, 0.75f, 0.50f, 0, 8200, 2.4f},
    {"KDD", 1598, 4, LayoutInline, 1.3f, 0.2f, 0.58f, 0.90f, 0.36f, 420, 7500, 2.3f},
    {"PQD", 2319, 5, LayoutInline, 1.4f, 0.05f, 0.50f, 1.20f, 0.42f, 540, 7200, 2.0f},
    {"HP1", 1998, 4, LayoutInline, 0, 0, 0.86f, 0.70f, 0.66f, 0, 9200, 2.5f},
    {"PHS", 3590, 6, LayoutFlat, 1.2f, 0.2f, 0.46f, 1.60f, 0.58f, 0, 8500, 1.8f},
};

// A damped oscillation; shorter and higher for small cylinders.
void MakeExhaustPulse(Wave& wave, const EngineSpec& spec) {
    float perCylinder = spec.displacement / spec.cylinders;
    double period = 20 + perCylinder / 25; // samples
    wave.samples.resize(256);
    for (size_t i = 0; i < wave.samples.size(); ++i) {
        double t = double(i);
        double v =
            30000 * std::exp(-t / (period * 1.5)) * std::sin(2 * std::numbers::pi * t / period);
        wave.samples[i] = float(std::lround(v));
    }
}

EngineModel MakeEngine(const EngineSpec& spec) {
    EngineModel e;
    ConstructEngineModel(e);
    e.flags = spec.maxBoost > 0 ? EngineTurbo : 0;
    e.displacement = spec.displacement;
    e.cylinders = spec.cylinders;
    e.layout = spec.layout;
    e.maxBoost = spec.maxBoost;
    e.turboSize = spec.turboSize;
    e.torqueFactor = spec.torqueFactor;
    e.speedFactor = spec.speedFactor;
    e.peakSpeedFactor = spec.peakSpeedFactor;
    e.torqueLimit = spec.torqueLimit;
    e.revLimit = float(spec.revLimitRpm * 2 * std::numbers::pi / 60);
    e.sound.value[SoundPulseTone] = spec.pulseTone;
    MakeExhaustPulse(e.waves[WaveExhaustPulse], spec);
    return e;
}

} // namespace

bool WriteDefaultEngines() {
    for (int row = 0; row < CarCount; ++row) {
        const EngineSpec& spec = Specs[row];
        if (strcmp(spec.car, CarNameTable[row].code) != 0) {
            fprintf(stderr, "tvn_databuilder: engine table out of order at %s\n", spec.car);
            return false;
        }
        std::string path = std::string("data\\engine\\") + spec.car + "_default.eng";
        EngineModel engine = MakeEngine(spec);
        EngineModel check;
        ConstructEngineModel(check);
        if (!SaveEngineFile(engine, path.c_str(), nullptr) ||
            !LoadEngineFile(check, path.c_str())) {
            fprintf(stderr, "tvn_databuilder: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}
