// Whole files read through the engine's file name space, as the preview reads effects.
#pragma once

#include <cstddef>
#include <string>

// The most bytes an effect or container file the editor reads may hold: thousands of
// times what an effect needs, and read only after its size is known, so that files of
// gigabytes (or many names of one) never reach memory.
constexpr size_t kMaxScriptFileBytes = size_t(16) << 20;

// The most bytes all open layers' texts may hold together: the layers, the script page
// and the preview each keep texts of their own, outside the scripts' memory ceiling, so a
// container naming many large files is bounded as a whole like the scripts' memory.
constexpr size_t kMaxLayerTextBytes = size_t(64) << 20;

enum class TFileRead { kRead, kMissing, kTooLong, kFailed };

// Reads a whole file through the engine's file name space. kMissing when it cannot be
// opened; kTooLong, before anything is read, when it holds more than kMaxScriptFileBytes
// (*length, when given, then says how many, or 0 when the file layer cannot tell);
// kFailed when it is there but its bytes stopped being its own (its pack changed on
// disk): *text is then empty and *failure, when given, says why.
TFileRead ReadScriptFile(const std::string& name, std::string* text, size_t* length = nullptr,
                         std::string* failure = nullptr);
// How a layer or the preview says that a file failed to read.
std::string FailedFileProblem(const std::string& failure);
// ReadScriptFile that says only whether the text was read.
bool ReadEngineFile(const std::string& name, std::string* text);
// Why a file of `length` bytes is not read.
std::string TooLongFileProblem(size_t length);
// Why a file of `length` bytes is not loaded beside layers whose texts hold `held` bytes.
std::string LayerTextsFullProblem(size_t held, size_t length);
// Why a layer's script may not become `length` bytes long: its file would not open again.
std::string ScriptTooLongProblem(size_t length);
// Why the layers' scripts may not hold `total` bytes together.
std::string LayerTextsWouldPassProblem(size_t total);
