// The immediate-mode batch path: screen-space quads pushed one vertex at a
// time and flushed through the recording device, as the interface draws its
// text and panels every frame.
#include "recording_bench.h"
#include "render/batch.h"
#include "render/device.h"

#include <benchmark/benchmark.h>

namespace {

// range(0) quads per flush; 1280 fill the text batch up to its 5120-vertex flush.
void BM_Batch2DQuads(benchmark::State& state) {
    platform::RecordingDevice* rec = OpenRecordingDevice(state);
    if (!rec) return;
    const int quads = int(state.range(0));
    for (auto _ : state) {
        Batch2DBegin(nullptr);
        for (int q = 0; q < quads; ++q) {
            float x = float(q % 64) / 32 - 1, y = float(q / 64) / 32 - 1;
            uint32_t a = Batch2DVertex(x, y, 0, 0, 0xFFFFFFFF);
            uint32_t b = Batch2DVertex(x + 0.03f, y, 1, 0, 0xFFFFFFFF);
            uint32_t c = Batch2DVertex(x + 0.03f, y + 0.03f, 1, 1, 0xFFFFFFFF);
            uint32_t d = Batch2DVertex(x, y + 0.03f, 0, 1, 0xFFFFFFFF);
            Batch2DQuad(a, b, c, d);
        }
        Batch2DFlush();
        rec->calls.clear();
    }
    state.SetItemsProcessed(state.iterations() * quads);
    DevRelease();
    DevSetFactory(platform::CreateGlGraphicsDevice);
}
BENCHMARK(BM_Batch2DQuads)->Arg(64)->Arg(1280);

} // namespace
