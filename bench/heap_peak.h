// The peak heap of a piece of work, counted by replacing the global
// allocation functions of the benchmark program that links heap_peak.cpp.
#pragma once

#include <cstddef>

namespace bench {

// Starts a measurement: the peak is set to the heap in use now, which is returned.
std::size_t startHeapPeak();
// The most heap in use at one time since startHeapPeak.
std::size_t heapPeak();

}  // namespace bench
