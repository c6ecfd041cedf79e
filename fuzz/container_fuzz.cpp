// Container files: any text read as a container within a bounded run, keeping at most
// the entries one open loads; a container that names its own file found out before it
// loads, by a check that runs each container once; and the property that a container
// written for some layers reads back as the same layers, names and positions. First
// byte: 0 the rest is container text, 1 the rest describes layers (per layer: a name
// length byte, the name, then x and y as four raw bytes each).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "containercheck.h"
#include "containerfile.h"
#include "fileidentity.h"
#include "fuzzsupport.h"
#include "luafuzz.h"
#include "numbertext.h"

namespace {

std::string Layer(const std::string& name, f32 x, f32 y) {
  std::string bytes(1, char(name.size()));
  bytes += name;
  bytes.append(reinterpret_cast<const char*>(&x), sizeof x);
  bytes.append(reinterpret_cast<const char*>(&y), sizeof y);
  return bytes;
}

std::vector<TContainerEntry> LayersOf(const std::string& bytes) {
  std::vector<TContainerEntry> entries;
  size_t at = 0;
  while (at < bytes.size() && entries.size() < 64) {
    const size_t length = static_cast<unsigned char>(bytes[at++]) % 64;
    TContainerEntry entry;
    entry.spec = bytes.substr(at, length);
    at += entry.spec.size();
    if (at + 2 * sizeof(f32) <= bytes.size()) {
      std::memcpy(&entry.x, bytes.data() + at, sizeof(f32));
      std::memcpy(&entry.y, bytes.data() + at + sizeof(f32), sizeof(f32));
    }
    at += 2 * sizeof(f32);
    entries.push_back(entry);
  }
  return entries;
}

// The text written for these entries reads back as them: the same specs, positions
// within the two decimals written (and the float's own rounding), and the same text
// when written again.
void CheckRoundTrip(const std::vector<TContainerEntry>& entries) {
  const std::string text = ContainerTextOf(entries);
  if (text.size() > (256u << 10)) return;  // beyond what the capped states hold
  TContainerReader reader;
  if (!reader.Read(text)) {
    std::fprintf(stderr, "written container did not read: %s\n%s\n", reader.GetError().c_str(), text.c_str());
    std::abort();
  }
  const std::vector<TContainerEntry>& read = reader.GetEntries();
  if (read.size() != entries.size() || ContainerTextOf(read) != text) {
    std::fprintf(stderr, "written:\n%s\nread back as:\n%s\n", text.c_str(), ContainerTextOf(read).c_str());
    std::abort();
  }
  for (size_t i = 0; i < read.size(); ++i) {
    if (read[i].spec != entries[i].spec) std::abort();
    for (const auto& [got, wrote] : {std::pair(read[i].x, entries[i].x), std::pair(read[i].y, entries[i].y)}) {
      const double expected = ToFloat(wrote);
      if (!(std::fabs(double(got) - expected) <= 0.005 + std::fabs(expected) * 1e-6)) {
        std::fprintf(stderr, "position %.9g written as %s read back as %.9g\n", double(wrote),
                     ContainerNumber(wrote).c_str(), double(got));
        std::abort();
      }
    }
  }
}

// Stored as a file of its own, a container is refused as one that names itself exactly
// when one of its entries names that file (by a path that opens), and the check ends.
void CheckSelfNaming(const std::string& text, const std::vector<TContainerEntry>& entries) {
  if (!IsContainerText(text)) return;  // not loaded as a container
  const std::string path = WriteFuzzFile("self.lua", text);
  bool namesItself = false;
  for (const TContainerEntry& entry : entries) {
    const std::string file = ContainerEntryPath(ContainerFolder(path), entry.spec);
    std::string bytes;
    if (FileIdentity(file) == FileIdentity(path) && ReadContainerFile(file, &bytes)) namesItself = true;
  }
  const TContainerCheck check = CheckContainer(path, text, 1000, nullptr);
  // Each container runs once, and an open loads containers at most kMaxOpenLayers times.
  if (check.runs > kMaxOpenLayers || check.containers.size() != check.runs) {
    std::fprintf(stderr, "%zu runs of %zu containers\n%s\n", check.runs, check.containers.size(), text.c_str());
    std::abort();
  }
  if (!check.uncounted.empty()) return;  // the time ran out first
  if (namesItself != (check.nesting.find("The container names itself: ") == 0)) {
    std::fprintf(stderr, "names itself: %d, check: %s\n%s\n", int(namesItself), check.nesting.c_str(), text.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string good = "CreateFx{spec=\"fire.lua\",x=400.00,y=300.00,layer=0};\n";
  WriteSeeds({
      std::string(1, '\0') + good + "CreateFx{spec=\"smoke.lua\",x=-12.50,y=0.00,layer=0};\n",
      std::string(1, '\0') + ContainerTextOf({{"say \"hi\".lua", 1, 2}, {"back\\slash.lua", 3, 4},
                                              {"line\nfeed.lua", 5, 6}, {"carriage\rreturn.lua", 7, 8}}),
      std::string(1, '\0') + good + std::string(1, '\0') + good,
      std::string(1, '\0') + "CreateFx{spec=\"\".lua\",x=1,y=2,layer=0};\n",
      std::string(1, '\0') + "for i = 1, 3 do CreateFx{spec = 'p' .. i .. '.lua', x = i * 1.5} end",
      std::string(1, '\0') + "CreateFx{spec=\"self.lua\",x=1,y=2,layer=0};",
      std::string(1, '\0') + good + "CreateFx{spec=\"./self.lua\",x=1,y=2,layer=1};\n",
      // Loops around CreateFx, past the layer bound and behind a pcall.
      std::string(1, '\0') + "for i = 1, 100000 do CreateFx{spec=\"fire.lua\"} end",
      std::string(1, '\0') + "while true do pcall(CreateFx, {spec=\"self.lua\"}) end",
      std::string(1, '\0') + "for i = 1, 300 do CreateFx{spec=\"self.lua\"} end",
      std::string(1, '\0') + "CreateFx{spec=string.rep(\"x\", 5000)..\".lua\"}",
      std::string(1, '\1') + Layer("say \"hi\"", 12.5f, -7) + Layer("back\\slash", 1e30f, 0.125f) +
          Layer("line\nfeed", -3.456f, 100) + Layer("carriage\rreturn", 0, 0) + Layer(std::string("zero\0", 5), 1, 2),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const TFuzzInput in = SplitChoice(data, size, 2);
  TCappedStates capped;
  if (in.mChoice == 1) {
    CheckRoundTrip(LayersOf(in.mRest));
    return 0;
  }
  std::vector<TContainerEntry> entries;
  bool ran = false;
  {
    TContainerReader reader;
    LimitInstructions(reader.GetState());
    ran = reader.Read(in.mRest);
    entries = reader.GetEntries();
  }
  // No run keeps more entries than one open loads.
  if (entries.size() > kMaxOpenLayers) {
    std::fprintf(stderr, "%zu entries kept\n%s\n", entries.size(), in.mRest.c_str());
    std::abort();
  }
  // A text that ran within the instruction budget runs again in the check (a loop would
  // only spend the check's time).
  if (ran) CheckSelfNaming(in.mRest, entries);
  // What a container read gives is what the next save writes.
  CheckRoundTrip(entries);
  return 0;
}
