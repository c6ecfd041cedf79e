// Every effect template the editor ships makes effects that run without a script error,
// with the default texture and with a chosen one, and whose particles live and animate.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <vector>

#include "editor.h"
#include "effecttemplate.h"
#include "neweffectfiles.h"
#include "preview.h"
#include "testfolder.h"

namespace {

namespace fs = std::filesystem;

// Works on the planned texts alone, without writing them out: each template is filled in once per
// texture name, split into files, and each file that holds a system is run in a preview of its
// own.
TEST(ShippedTemplates, EverySystemOfEveryTemplateRunsWithoutAnError) {
  std::vector<std::string> problems;
  const std::vector<TEffectTemplate> templates = ReadTemplateFolder(KESTRIX_TEMPLATE_DIR, &problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_GE(templates.size(), 3u);
  int multiSystem = 0;
  for (const TEffectTemplate& t : templates) {
    EXPECT_FALSE(TemplateDescription(t.text).empty()) << t.name;
    for (const std::string texture : {"Default", "fx/other"}) {
      std::vector<std::string> textures;
      const std::string text = MakeScriptFromTemplate(TemplateBody(t.text), texture, KESTRIX_TEMPLATE_DIR, &textures);
      if (texture == "Default") {
        // Fatal, because the next line reads the first element.
        ASSERT_FALSE(textures.empty()) << t.name;
        EXPECT_EQ(FileNameOf(textures[0]), "softdot.png") << t.name;
      }
      std::vector<TEffectFile> files = PlanNewEffectFiles("/new/effect.lua", text);
      if (files.size() > 1) {
        // Counted once per texture name, so a template with several systems adds 2 over the two
        // passes.
        ++multiSystem;
        EXPECT_NE(files[0].text.find("CreateFx{spec=\"effect_p1.lua\""), std::string::npos) << t.name;
        // The first file only creates the others through CreateFx, so it is dropped and the loop
        // below sees just the systems. A plan of one file is itself the system and stays.
        files.erase(files.begin());
      }
      for (const TEffectFile& file : files) {
        TAnimWindow preview(800, 600);
        ASSERT_EQ(preview.LoadParticle(file.text), 0) << t.name;
        preview.RunScript(0, file.text, true);
        EXPECT_EQ(preview.GetErrorText(), "No Error") << t.name << " " << file.path;
        for (int step = 0; step < 30; ++step) preview.GetSystem(0)->GetSystem().Update(12);
        // Checked again after the 30 updates, since a script can load cleanly and still fail while
        // it is stepped.
        EXPECT_EQ(preview.GetErrorText(), "No Error") << t.name << " " << file.path;
        EXPECT_GT(preview.GetSystem(0)->GetSystem().GetParticleCount(), 0u) << t.name << " " << file.path;
      }
    }
  }
  EXPECT_GE(multiSystem, 2) << "one template holds several systems";
}

// The records of the live particles, by where they are kept.
std::map<const f32*, std::vector<f32>> LiveRecords(const TLuaParticleSystem& system) {
  std::map<const f32*, std::vector<f32>> records;
  const u32 floats = system.GetCollection().GetRecordFloats();
  // Copies the floats rather than keeping the pointer, so that a later update cannot alter the
  // earlier snapshot.
  for (const f32* p : system.GetCollection().GetLiveList()) records[p] = std::vector<f32>(p, p + floats);
  return records;
}

// Goes through the disk and the editor's own loading, so the main file has to find and create its
// systems by name.
TEST(ShippedTemplates, EveryTemplateWrittenAsTheWizardWritesItPlaysInEverySystem) {
  const fs::path dir = MakeTestFolder();
  std::vector<std::string> problems;
  for (const TEffectTemplate& t : ReadTemplateFolder(KESTRIX_TEMPLATE_DIR, &problems)) {
    std::vector<std::string> textures;
    const std::string text = MakeScriptFromTemplate(TemplateBody(t.text), "Default", KESTRIX_TEMPLATE_DIR, &textures);
    const std::string chosen = (dir / (t.name + ".lua")).string();
    const std::vector<TEffectFile> files = PlanNewEffectFiles(chosen, text);
    std::string error;
    ASSERT_TRUE(WriteAllFiles(files, &error)) << t.name << ": " << error;

    TAnimWindow preview(800, 600);
    TTextPage page;
    TEditor editor(&preview, &page);
    editor.GetLayers().LoadLayer(chosen, false);
    // With several files the first is the parent and adds no system: 4 files give 3 systems, 1
    // file gives 1.
    const int systems = int(files.size() > 1 ? files.size() - 1 : 1);
    ASSERT_EQ(preview.GetSystemCount(), systems) << t.name;
    EXPECT_EQ(preview.GetErrorText(), "No Error") << t.name;
    for (int i = 0; i < systems; ++i) {
      TLuaParticleSystem& system = preview.GetSystem(i)->GetSystem();
      for (int step = 0; step < 30; ++step) system.Update(12);
      const auto before = LiveRecords(system);
      system.Update(12);
      const auto after = LiveRecords(system);
      int kept = 0, changed = 0;
      for (const auto& [where, record] : after) {
        auto old = before.find(where);
        // A particle born in the last step has no earlier record to compare with.
        if (old == before.end()) continue;
        ++kept;
        // Adds 1 when at least one float of the record differs.
        changed += old->second != record;
      }
      // Without this check the next one would pass on 0 == 0 when no particle outlives a step.
      EXPECT_GT(kept, 0) << t.name << " system " << i << ": particles live from step to step";
      EXPECT_EQ(changed, kept) << t.name << " system " << i << ": every particle animates";
    }
    EXPECT_EQ(preview.GetErrorText(), "No Error") << t.name;
  }
  fs::remove_all(dir);
}

}  // namespace
