// Drawing in horizontal bands on several threads. Each band draws the whole primitive
// list clipped to its own rows, so blending keeps its order and the pixels are those of
// one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Threads for one draw: 1 draws on the calling thread alone; 0 (the default) takes one
// for each core the process may run on, up to a limit.
void QoSetRasterThreads(int threads);
// The threads a draw may take.
int QoRasterThreads();
// True when more than one thread was set rather than left to the cores: draws then take
// them however little they draw.
bool QoRasterThreadsFixed();
// The threads a draw of `rows` rows takes: a few dozen rows at least for each.
int QoRasterBands(int rows);
// Runs job(band) for every band in [0, bands) on up to QoRasterThreads() threads, the
// calling thread taking a share, each thread the next band left; returns when all have
// finished. With `more`, another run follows at once: the threads look for it a while
// before they sleep.
void QoRunBands(int bands, const std::function<void(int)>& job, bool more = false);
// Splits the rows [top, top + rowWeights.size()) into `bands` runs of about equal total
// weight (a row's weight: the work drawn on it). Returns bands + 1 edges, the first top,
// the last the end; a run may be empty.
std::vector<int> QoBalancedBands(const std::vector<uint32_t>& rowWeights, int top, int bands);
// Bands whose busiest has the least work, a band that starts at a row also taking on
// that row's cut: the work of what crosses the edge into it (a primitive cut by an edge
// is set up in both bands). Later bands may be left empty.
std::vector<int> QoBalancedBands(const std::vector<uint32_t>& rowWeights, const std::vector<uint32_t>& rowCuts,
                                 int top, int bands);
