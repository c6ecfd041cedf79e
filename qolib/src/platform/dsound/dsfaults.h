// Stand-in internals: the fault injection table behind QoDsFailCall.
#pragma once

#include "platform/dsound/dsound_test_config.h"

// DS_OK, or the injected failure for this call (one use of it is consumed).
HRESULT QoDsTakeFault(TQoDsCall call);
