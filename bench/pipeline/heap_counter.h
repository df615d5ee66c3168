// Counts the bytes held through operator new while counting is on, with the
// peak, so a phase can tell what it held at most beside what it keeps.
#pragma once

#include <cstddef>

namespace marlgate::bench {

void StartHeapCounting();  // before the first allocation worth counting
std::size_t HeapLiveBytes();
std::size_t HeapPeakBytes();
void ResetHeapPeak();            // the peak starts again from the bytes live now
std::size_t HeapHighestBytes();  // the peak since counting started, never reset

}  // namespace marlgate::bench
