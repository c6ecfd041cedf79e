/*
 * Reads whole script files under a size limit and words the messages for files and texts that are
 * refused. ReadScriptFile checks the reported length before it allocates, then checks the bytes
 * again after reading; its length and failure results feed TooLongFileProblem and
 * FailedFileProblem.
 */
#include "enginefile.h"

#include "core/files/tfile.h"

TFileRead ReadScriptFile(const std::string& name, std::string* text, size_t* length, std::string* failure) {
  // Cleared first, so the early returns leave no old text behind.
  text->clear();
  TFile file;
  if (!file.Open(name.c_str(), kFileReadBinary)) {
    // An empty failure text is what tells a missing file from one that is there but would not
    // open.
    if (GetOpenFailure().empty()) return TFileRead::kMissing;
    if (failure) *failure = GetOpenFailure();
    return TFileRead::kFailed;
  }
  // The file layer gives lengths as 32 bits: one that wrapped shows as negative or as
  // fewer bytes than the file holds, which the byte read past it gives away.
  const i32 size = file.Length();
  if (length) *length = size < 0 ? 0 : size_t(size);
  if (size < 0 || size_t(size) > kMaxScriptFileBytes) return TFileRead::kTooLong;
  text->resize(size_t(size));
  if (!text->empty()) text->resize(size_t(file.Read(reinterpret_cast<u8*>(text->data()), size)));
  u8 more = 0;
  const bool longer = file.Read(&more, 1) == 1;
  // Asked after both reads, so a failure in the one-byte probe counts too, and before longer is
  // trusted.
  if (!file.GetFailure().empty()) {
    text->clear();
    if (failure) *failure = file.GetFailure();
    return TFileRead::kFailed;
  }
  if (longer) {
    text->clear();
    // The reported length was wrong, so it is not passed on: a file of 4 GB and 10 bytes may
    // report 10, and the probe then finds an eleventh.
    if (length) *length = 0;
    return TFileRead::kTooLong;
  }
  return TFileRead::kRead;
}

std::string FailedFileProblem(const std::string& failure) { return "The file cannot be read: " + failure + "."; }

bool ReadEngineFile(const std::string& name, std::string* text) { return ReadScriptFile(name, text) == TFileRead::kRead; }

std::string TooLongFileProblem(size_t length) {
  const std::string bound = std::to_string(kMaxScriptFileBytes >> 20) + " MB";
  // A length of 0, meaning unknown, takes the second wording: "more than 16 MB".
  return (length > kMaxScriptFileBytes ? "The file holds " + std::to_string(length) + " bytes"
                                       : "The file holds more than " + bound) +
         "; an effect or container file holds at most " + bound + ".";
}

namespace {

// Rounds up, so a size is not understated: 1 byte gives "1 MB", and one byte past 16 MB gives "17
// MB".
std::string Megabytes(size_t bytes) { return std::to_string((bytes + (size_t(1) << 20) - 1) >> 20) + " MB"; }

}  // namespace

std::string LayerTextsFullProblem(size_t held, size_t length) {
  return "The open layers' scripts hold " + Megabytes(held) + " of text; with this file's " + std::to_string(length) +
         " bytes they would pass the " + Megabytes(kMaxLayerTextBytes) + " the editor keeps for scripts' texts.";
}

std::string ScriptTooLongProblem(size_t length) {
  return "The script would hold " + std::to_string(length) + " bytes; an effect file holds at most " +
         Megabytes(kMaxScriptFileBytes) + ", or the editor could not open it again.";
}

std::string LayerTextsWouldPassProblem(size_t total) {
  return "The open layers' scripts would hold " + std::to_string(total) + " bytes of text, past the " +
         Megabytes(kMaxLayerTextBytes) + " the editor keeps for scripts' texts.";
}
