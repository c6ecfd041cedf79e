// Drawing in horizontal bands on several threads. Each band draws the whole primitive
// list clipped to its own rows, so blending keeps its order and the pixels are those of
// one thread.
#pragma once

#include <functional>

// Threads for one draw: 1 draws on the calling thread alone; 0 (the default) takes one
// band per processor core, up to a limit.
void QoSetRasterThreads(int threads);
// The bands a draw of `rows` rows takes: at least a few dozen rows each.
int QoRasterBands(int rows);
// Runs job(band) for every band in [0, bands), the calling thread taking a share; returns
// when all have finished.
void QoRunBands(int bands, const std::function<void(int)>& job);
