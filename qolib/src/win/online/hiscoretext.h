// Small text helpers of the high-score client.
#pragma once

#include "core/base/tstr.h"

// Copies at most size - 1 bytes and terminates; nothing for a null buffer or size < 1.
void CopyText(const TStr& text, char* buffer, i32 size);
// The text without trailing line breaks, blanks and tabs, and without leading blanks.
TStr TrimLineBreaks(const char* text);
// An https address, or an http one whose host is this machine (a test service).
bool IsAcceptableServiceUrl(const TStr& url);
