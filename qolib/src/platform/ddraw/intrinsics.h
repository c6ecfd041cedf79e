// The processor's vector intrinsics, for the rasteriser's files whose fast paths are
// compiled for wider instruction sets than the rest and chosen at run time.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
// This compiler's 512-bit intrinsics start from self-initialised "undefined" vectors.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
