/*
 * Keeps a copy of the device's render and texture-stage states and passes on changed values in
 * batches. StateCacheCapture fills the tables from the device, the cached setters queue values,
 * and FlushStateCache sends those that differ from what the device holds. StateCacheReapply
 * instead writes every cached state again. The vertex shader handle is remembered separately and
 * set at once, outside the queues.
 */
#include "render/state_cache.h"

#include "render/device.h"
#include "render/material.h"

#include <cstring>

bool FilteringResetPending = false;

namespace {

// The device field is the value last sent or read, wanted the latest request, and slot the entry's
// place in its queue, or -1 when it is not queued.
struct StateEntry {
    uint32_t device = 0;
    uint32_t wanted = 0;
    int slot = -1;
};

struct StatePair {
    uint32_t state, value;
};

constexpr int kQueueSize = 16;

// A state has at most one pair in its queue, so the seventeenth different state is what forces an
// early flush.
struct StateQueue {
    StatePair pairs[kQueueSize];
    int count = 0;
};

StateEntry renderTable[rs::kCount];
StateEntry stageTable[tss::kStages][tss::kCount];
StateQueue renderQueue;
StateQueue stageQueues[tss::kStages];
bool captured = false;
uint32_t cachedShader = 0xFFFFFFFF;

void FlushRenderQueue() {
    for (int i = 0; i < renderQueue.count; ++i) {
        const StatePair& p = renderQueue.pairs[i];
        StateEntry& e = renderTable[p.state];
        // Freeing the slot is essential: with a stale slot, Queue would overwrite a pair beyond
        // count and the value would never be sent.
        e.slot = -1;
        // A state that goes from 1 to 0 and back to 1 between two flushes costs no device call.
        if (p.value != e.device) {
            Gpu().SetRenderState(p.state, p.value);
            e.device = p.value;
        }
    }
    renderQueue.count = 0;
}

void FlushStageQueue(uint32_t stage) {
    StateQueue& q = stageQueues[stage];
    for (int i = 0; i < q.count; ++i) {
        const StatePair& p = q.pairs[i];
        StateEntry& e = stageTable[stage][p.state];
        e.slot = -1;
        if (p.value != e.device) {
            Gpu().SetStageState(stage, p.state, p.value);
            e.device = p.value;
        }
    }
    q.count = 0;
}

// Queues into the entry's slot; flushes first when the queue is full.
template <typename Flush>
void Queue(StateQueue& q, StateEntry& e, uint32_t state, uint32_t value, Flush flush) {
    // A state already queued keeps its place and has its value replaced; the flush for a full
    // queue comes before the slot is taken, so the new pair lands in slot 0.
    if (e.slot < 0) {
        if (q.count == kQueueSize) flush();
        e.slot = q.count++;
    }
    e.wanted = value;
    q.pairs[e.slot] = {state, value};
}

} // namespace

bool IsCachedRenderState(uint32_t s) {
    if (s < 7 || s > 171) return false;
    if ((s >= 11 && s <= 13) || s == 17 || s == 18 || s == 21) return false;
    if ((s >= 31 && s <= 33) || s == 39 || (s >= 41 && s <= 46)) return false;
    if ((s >= 49 && s <= 51) || (s >= 61 && s <= 127)) return false;
    return s != 138 && s != 144 && s != 149 && s != 150 && s != 169;
}

bool IsCachedStageState(uint32_t s) {
    return (s >= 1 && s <= 6) || s == 11 || (s >= 13 && s <= 28);
}

// Returns -1 without reading anything when already captured. Afterwards device and wanted agree
// for each cached state and the queues are empty.
int StateCacheCapture() {
    if (captured) return -1;
    for (uint32_t s = 0; s < rs::kCount; ++s) {
        if (!IsCachedRenderState(s)) continue;
        uint32_t v = Gpu().GetRenderState(s);
        renderTable[s] = {v, v, -1};
    }
    renderQueue.count = 0;
    for (uint32_t stage = 0; stage < tss::kStages; ++stage) {
        for (uint32_t s = 0; s < tss::kCount; ++s) {
            if (!IsCachedStageState(s)) continue;
            uint32_t v = Gpu().GetStageState(stage, s);
            stageTable[stage][s] = {v, v, -1};
        }
        stageQueues[stage].count = 0;
    }
    captured = true;
    return 0;
}

int StateCacheRelease() {
    if (!captured) return -1;
    // Values still queued reach the device before the cache is given up.
    FlushStateCache();
    captured = false;
    return 0;
}

void StateCacheReapply() {
    FilteringResetPending = true;
    for (uint32_t s = 0; s < rs::kCount; ++s) {
        if (!IsCachedRenderState(s)) continue;
        StateEntry& e = renderTable[s];
        // Written without comparing, since after a reset the device field no longer tells what the
        // device holds. The wanted values include those still queued, so the queues can be emptied
        // afterwards.
        Gpu().SetRenderState(s, e.wanted);
        e = {e.wanted, e.wanted, -1};
    }
    renderQueue.count = 0;
    for (uint32_t stage = 0; stage < tss::kStages; ++stage) {
        for (uint32_t s = 0; s < tss::kCount; ++s) {
            if (!IsCachedStageState(s)) continue;
            StateEntry& e = stageTable[stage][s];
            Gpu().SetStageState(stage, s, e.wanted);
            e = {e.wanted, e.wanted, -1};
        }
        stageQueues[stage].count = 0;
    }
}

// The state indexes the table directly and must be below rs::kCount.
uint32_t SetRenderStateCached(uint32_t state, uint32_t value) {
    Queue(renderQueue, renderTable[state], state, value, FlushRenderQueue);
    return value;
}

void SetStageStateCached(uint32_t stage, uint32_t state, uint32_t value) {
    Queue(stageQueues[stage], stageTable[stage][state], state, value,
          [stage] { FlushStageQueue(stage); });
}

void FlushStateCache() {
    FlushRenderQueue();
    for (uint32_t stage = 0; stage < tss::kStages; ++stage) FlushStageQueue(stage);
}

uint32_t WantedRenderState(uint32_t state) {
    return renderTable[state].wanted;
}

uint32_t WantedStageState(uint32_t stage, uint32_t state) {
    return stageTable[stage][state].wanted;
}

void SetVertexShaderCached(uint32_t handle) {
    if (handle == cachedShader) return;
    cachedShader = handle;
    Gpu().SetVertexShader(handle);
}

// No handle equals the marker value, so the next SetVertexShaderCached reaches the device even
// with the handle used before.
void ResetVertexShaderCache() {
    cachedShader = 0xFFFFFFFF;
    ForgetCurrentMaterial();
}
