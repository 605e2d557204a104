#include "bench/heap_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gHeap{0};
std::atomic<std::size_t> gPeak{0};

void* allocate(std::size_t aSize) {
    void* block = std::malloc(aSize == 0 ? 1 : aSize);
    if (block == nullptr) throw std::bad_alloc();
    const std::size_t now = gHeap += malloc_usable_size(block);
    std::size_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void release(void* aBlock) {
    if (aBlock == nullptr) return;
    gHeap -= malloc_usable_size(aBlock);
    std::free(aBlock);
}

}  // namespace

void* operator new(std::size_t aSize) { return allocate(aSize); }
void* operator new[](std::size_t aSize) { return allocate(aSize); }
void operator delete(void* aBlock) noexcept { release(aBlock); }
void operator delete[](void* aBlock) noexcept { release(aBlock); }
void operator delete(void* aBlock, std::size_t) noexcept { release(aBlock); }
void operator delete[](void* aBlock, std::size_t) noexcept { release(aBlock); }

namespace bench {

std::size_t startHeapPeak() {
    const std::size_t now = gHeap.load();
    gPeak = now;
    return now;
}

std::size_t heapPeak() { return gPeak.load(); }

}  // namespace bench
