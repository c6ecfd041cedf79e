// The peak memory some work takes, for tests and benchmarks that bound what a file costs.
#pragma once

#include <functional>

// How far the resident set's peak grows while work runs, in kB, measured in a child
// process of its own that first gives back the free memory it inherits (work would reuse
// it unseen); -1 when the child cannot be run. At most 2 GB is told.
long PeakGrowthKb(const std::function<void()>& work);
