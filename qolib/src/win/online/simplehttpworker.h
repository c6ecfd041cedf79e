// What the owner side and the worker of TSimpleHttp share.
#pragma once

#include <atomic>

#include "platform/inet/wininet.h"
#include "win/online/simplehttp.h"

// The process-wide Internet handle all clients use; a worker that finds it invalid opens
// a new one.
extern std::atomic<HINTERNET> gSharedInternet;
// Opens an Internet handle whose status callback is ReportRequestHandle.
HINTERNET OpenInternet();
// The status callback: a request handle made by a plain GET (context: its record) is
// published to the owner, with the request's deadline, before the request is sent.
void ReportRequestHandle(HINTERNET internet, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength);

extern std::atomic<i32> gLiveHttpRequests;

// The worker's body: runs the request, then waits for the owner's cancel and frees the
// record.
void RunSimpleHttpRequest(TSimpleHttpRequest* request);
