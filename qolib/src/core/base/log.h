// Ring log, tracked-memory accounting and failure reporting, with the accessors of the
// process-wide failure handler.
#pragma once

#include <cstdarg>
#include <exception>

#include "core/base/qotypes.h"
#include "core/base/tstr.h"

// --- ring log "logfile.txt" ---

// Appends one line "<ctime text>: <message>\n" to the log. Does nothing while no log
// folder is named. Thread-safe: calls are serialised; the text is formatted into a
// local buffer (any length).
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrintfV(const char* format, va_list args);

// "__MEMORYMAX__=<n>": sets the memory budget only. null: logging off. Otherwise a
// folder: created (one level) when missing; the log becomes <folder>/logfile.txt, any
// existing file of that name is deleted, writing starts at offset 0.
void SetLogFile(const char* argument);
TStr GetLogPath();

// Ring rule: before each line, when the write position is past kLogWrapLimit, writing
// goes back to kLogWrapRestart and the wrap marker is written, then the line.
constexpr u32 kLogWrapLimit = 102400;
constexpr u32 kLogWrapRestart = 51200;
extern const char* const kLogWrapMarker;  // "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n"

// --- tracked memory ---
void* TrackedAlloc(u32 size);   // counts size, then malloc; null when malloc fails
void TrackedFree(void* block);  // null: nothing
i32 GetMemoryUsed();
i32 GetMemoryPeak();
i32 GetMemoryBudget();          // 0 = no budget

// --- failure reporting ---
class TFailure {
 public:
  virtual ~TFailure();
  // Base: LogPrintf("%s(%d): %s", file, line, message).
  virtual void Fail(const char* message, i32 line, const char* file);
  // Base: LogPrintf("%s", text).
  virtual void DebugPrint(const char* text);
};

// Installs the process-wide failure reporter. null restores the default base
// handler. The handler is not owned.
void SetFailureHandler(TFailure* handler);
// The installed reporter; initially a static base TFailure that writes to the log.
TFailure* GetFailureHandler();

// --- process utilities ---

// Terminates (SIGKILL) every other running process of this user whose executable file
// name equals exeName ignoring case. Logs "KillProcess: ERR: ...".
void KillProcess(const char* exeName);

// The smart-pointer throw hook: logs "BOOST exception thrown: %s" with e.what(), then
// aborts the process. Never returns.
[[noreturn]] void BoostThrowException(const std::exception& e);
