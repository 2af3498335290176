// The music stream's cost per filled piece: 4096 stereo frames (92.9 ms of
// music, what one frame's fill writes while the music plays) decoded from
// the data builder's menu track through the read window, starting over at
// the track's end.
#include "core/base/ui_text.h"
#include "platform/files.h"
#include "sound/music_local.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void BM_MusicPiece(benchmark::State& state) {
    ResetUiTexts();
    std::vector<uint8_t> file;
    if (!platform::ReadWholeFile(TVN_RUNTIME_DIR "/data/ogg/entry.ogg", file) || file.empty()) {
        state.SkipWithError("no data/ogg/entry.ogg");
        return;
    }
    static MusicWindow w;
    MusicStream s;
    auto start = [&] {
        OggStreamClose(s);
        w = MusicWindow{};
        w.fill = std::min(file.size(), w.bytes.size());
        std::memcpy(w.bytes.data(), file.data(), w.fill);
        w.fileSize = w.bytesRead = w.fill;
        OggStreamOpen(s, w);
    };
    start();
    std::vector<int16_t> out(2 * 4096);
    for (auto _ : state) {
        uint32_t done = 0;
        while (done < 4096) {
            if (!s.ok) start();
            int n = OggStreamDecode(s, w, out.data() + 2 * done, 4096 - done);
            if (n > 0) done += uint32_t(n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    OggStreamClose(s);
}
BENCHMARK(BM_MusicPiece)->Unit(benchmark::kMicrosecond);

} // namespace
