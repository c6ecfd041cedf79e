// Test configuration of the Internet stand-in (wininet.h). Not for engine code.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/inet/wininet.h"

// The host and port of the InternetConnectA calls since the last take (the latest 64), in order.
std::vector<std::pair<std::string, INTERNET_PORT>> QoInetTakeConnects();
// The next count InternetConnectA and InternetOpenUrlA calls fail with error.
void QoInetFailNextConnects(int count, DWORD error);
