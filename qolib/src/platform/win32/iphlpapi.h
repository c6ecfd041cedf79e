// Stand-in: GetAdaptersInfo. Lists the network adapters found under /sys/class/net
// (loopback and address-less interfaces left out, physical devices first, then by
// interface index); configure it through iphlpapi_test_config.h.
#pragma once

#include "platform/win32/windef.h"

#define MAX_ADAPTER_NAME_LENGTH 256
#define MAX_ADAPTER_DESCRIPTION_LENGTH 128
#define MAX_ADAPTER_ADDRESS_LENGTH 8

#define MIB_IF_TYPE_OTHER 1u
#define MIB_IF_TYPE_ETHERNET 6u
#define IF_TYPE_IEEE80211 71u

#ifndef ERROR_BUFFER_OVERFLOW
#define ERROR_BUFFER_OVERFLOW 111u
#endif
#ifndef ERROR_NO_DATA
#define ERROR_NO_DATA 232u
#endif
#ifndef ERROR_NOT_SUPPORTED
#define ERROR_NOT_SUPPORTED 50u
#endif

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];  // the interface name
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
};
typedef IP_ADAPTER_INFO* PIP_ADAPTER_INFO;

// Fills info with a linked list of adapters. ERROR_SUCCESS; ERROR_BUFFER_OVERFLOW with
// *size set to the bytes needed; ERROR_NO_DATA when there is no adapter;
// ERROR_INVALID_PARAMETER for a null size; ERROR_NOT_SUPPORTED when the list cannot be read.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO info, ULONG* size);
