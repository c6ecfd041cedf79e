// Copies from a mapping of this process without a fault reaching the thread. The kernel
// does the copy (process_vm_readv on this very process): a page the mapped file no longer
// holds (cut short under the mapping) ends the copy short instead of raising SIGBUS, which
// on a thread that blocks SIGBUS the kernel would end the process with.
#pragma once

#include <cstddef>

#include "core/base/qotypes.h"

// Copies size bytes from `from`, an address of this process, to `to`. Returns the bytes
// copied: size, or fewer when the copy met a page that cannot be read (the bytes before it
// are copied); -1 with errno when the system refused the copy. A refusal of the call itself
// (ENOSYS, EPERM: a container's seccomp profile) is remembered, see MappingCopiesRefused.
i64 CopyFromMapping(void* to, const void* from, size_t size);
// Whether the system refuses such copies: readers then use another way.
bool MappingCopiesRefused();
// System calls the copies of this thread made so far: what a test counts to bound what a
// reader costs.
u64 GetMappingCopiesOnThisThread();
