// Every effect template the editor ships makes effects that run without a script error,
// with the default texture and with a chosen one.
#include <gtest/gtest.h>

#include "effecttemplate.h"
#include "neweffectfiles.h"
#include "preview.h"

namespace {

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
        ASSERT_FALSE(textures.empty()) << t.name;
        EXPECT_EQ(FileNameOf(textures[0]), "softdot.png") << t.name;
      }
      std::vector<TEffectFile> files = PlanNewEffectFiles("/new/effect.lua", text);
      if (files.size() > 1) {
        ++multiSystem;
        EXPECT_NE(files[0].text.find("CreateFx{spec=\"effect_p1.lua\""), std::string::npos) << t.name;
        files.erase(files.begin());
      }
      for (const TEffectFile& file : files) {
        TAnimWindow preview(800, 600);
        ASSERT_EQ(preview.LoadParticle(file.text), 0) << t.name;
        preview.RunScript(0, file.text, true);
        EXPECT_EQ(preview.GetErrorText(), "No Error") << t.name << " " << file.path;
        for (int step = 0; step < 30; ++step) preview.GetSystem(0)->GetSystem().Update(12);
        EXPECT_EQ(preview.GetErrorText(), "No Error") << t.name << " " << file.path;
        EXPECT_GT(preview.GetSystem(0)->GetSystem().GetParticleCount(), 0u) << t.name << " " << file.path;
      }
    }
  }
  EXPECT_GE(multiSystem, 2) << "one template holds several systems";
}

}  // namespace
