// The 20 default engines. Each car has its own engine: displacement,
// cylinders and layout, a turbo where the car has one, the torque and speed
// factors that shape its curve within its class, and its rev limit. The sound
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
    {"KPN", 1390, 4, LayoutInline, 0, 0, 1.00f, 1.00f, 1.00f, 0, 6800, 2.0f},
    {"KDN", 1598, 4, LayoutInline, 0, 0, 1.02f, 1.00f, 1.02f, 0, 7000, 2.1f},
    {"KDW", 1598, 4, LayoutInline, 0.9f, 1.0f, 1.05f, 0.95f, 0.96f, 0, 6800, 2.2f},
    {"DH4", 1796, 4, LayoutInline, 0, 0, 1.00f, 1.03f, 1.04f, 0, 7200, 2.0f},
    {"PKE", 1297, 4, LayoutInline, 0, 0, 0.98f, 1.08f, 1.08f, 0, 7600, 2.3f},
    {"YK4", 1998, 4, LayoutInline, 0, 0, 1.04f, 0.98f, 0.98f, 0, 7000, 1.9f},
    {"YK6", 2597, 6, LayoutInline, 0, 0, 1.02f, 1.00f, 1.00f, 0, 7000, 1.8f},
    {"SDW", 649, 2, LayoutInline, 0, 0, 0.95f, 1.20f, 1.15f, 0, 10500, 2.6f},
    {"JP1", 1108, 3, LayoutInline, 0, 0, 0.96f, 0.97f, 0.95f, 0, 6500, 1.9f},
    {"DIV", 2995, 6, LayoutV, 0, 0, 1.05f, 1.04f, 1.05f, 0, 7500, 1.7f},
    {"PQ5", 2319, 5, LayoutInline, 1.0f, 1.1f, 1.08f, 0.96f, 0.95f, 0, 6800, 1.9f},
    {"PEK", 1998, 4, LayoutInline, 0, 0, 1.10f, 1.12f, 1.12f, 0, 8500, 2.3f},
    {"KPD", 1390, 4, LayoutInline, 0, 0, 1.08f, 1.10f, 1.10f, 0, 7800, 2.2f},
    {"JPD", 1108, 3, LayoutInline, 0, 0, 1.06f, 1.08f, 1.06f, 0, 7500, 2.1f},
    {"PE8", 3996, 8, LayoutV, 0, 0, 1.12f, 1.10f, 1.10f, 0, 8500, 1.6f},
    {"PKD", 1297, 4, LayoutInline, 0, 0, 1.08f, 1.14f, 1.14f, 0, 8200, 2.4f},
    {"KDD", 1598, 4, LayoutInline, 1.3f, 0.9f, 1.10f, 1.00f, 1.00f, 420, 7500, 2.3f},
    {"PQD", 2319, 5, LayoutInline, 1.4f, 1.2f, 1.12f, 0.98f, 0.97f, 540, 7200, 2.0f},
    {"HP1", 1998, 4, LayoutInline, 0, 0, 1.15f, 1.20f, 1.22f, 0, 9200, 2.5f},
    {"PHS", 3590, 6, LayoutFlat, 1.2f, 1.0f, 1.12f, 1.06f, 1.05f, 0, 8500, 1.8f},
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
