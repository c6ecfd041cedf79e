// Running the layers again: every layer with the plain bindings and then the selected one
// with the control-building bindings (F5), or every layer with the empty text (F2).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/files/memoryfile.h"
#include "layers.h"
#include "preview.h"
#include "previewenv.h"

namespace {

// Each run of the effect declares one slider labelled with the layer's name.
const char* const kEffects[] = {
    "GUI_Slider(1, \"zero\", 0, 2)\nSetNumParticles(10)\nfunction Update(s) CreateParticles(1) end\n",
    "GUI_Slider(1, \"one\", 0, 2)\nSetNumParticles(10)\nfunction Update(s) CreateParticles(1) end\n",
    "GUI_Slider(1, \"two\", 0, 2)\nSetNumParticles(10)\nfunction Update(s) CreateParticles(1) end\n",
};

// Stands in for the property controls and notes each slider asked for. It hands the value back
// unchanged, so the effect runs with its own default.
class TSliderLog : public TPropertyControls {
 public:
  float AddSlider(float value, const char* label, float, float) override {
    labels.push_back(label);
    return value;
  }
  std::vector<std::string> labels;
};

class LayerRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the layers load, and reset in TearDown so that no pointer to this fixture's log
    // stays behind.
    SetPropertyControls(&mSliders);
    for (int i = 0; i < 3; ++i) {
      const std::string name = "layer" + std::to_string(i) + ".lua";
      RegisterMemoryFile(name.c_str(), kEffects[i], u32(strlen(kEffects[i])));
      ASSERT_TRUE(mLayers.LoadLayer(name));
    }
    // The middle layer, so that running the first or the last one instead would show in the
    // labels.
    mLayers.Select(1);
    // Loading and selecting may have built controls already; the tests count only what comes
    // afterwards.
    mSliders.labels.clear();
  }
  void TearDown() override { SetPropertyControls(nullptr); }
  // Not a plain read: it advances the system by one update first. The effect creates one particle
  // per Update, so a freshly run system gives 1 and an emptied one gives 0.
  u32 Particles(int index) {
    TLuaParticleSystem& system = mPreview.GetSystem(index)->GetSystem();
    system.Update(12);
    return system.GetParticleCount();
  }

  TSliderLog mSliders;
  TAnimWindow mPreview{320, 240};
  TLayerList mLayers{&mPreview};
};

TEST_F(LayerRuns, ReRunRunsEveryLayerPlainThenTheSelectedOneBuildingItsControls) {
  mLayers.RerunAll();
  // The selected layer runs twice but leaves a single label, because the plain run builds no
  // slider.
  EXPECT_EQ(mSliders.labels, std::vector<std::string>{"one"}) << "only the selected layer builds controls";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Particles(i), 1u) << "layer " << i << " runs again";
}

TEST_F(LayerRuns, ResetEmptiesEverySystemUntilItRunsAgain) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Particles(i), 1u);
  mLayers.ResetAll();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Particles(i), 0u) << "layer " << i;
  EXPECT_TRUE(mSliders.labels.empty());
  EXPECT_EQ(mPreview.GetErrorText(), "No Error");
  mLayers.RerunAll();
  // Each system had a particle before the reset, so 1 here means that it started afresh.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Particles(i), 1u) << "layer " << i << " is back";
}

TEST(LayerRunsWithoutLayers, ReRunAndResetDoNothing) {
  TSliderLog sliders;
  SetPropertyControls(&sliders);
  TAnimWindow preview(320, 240);
  TLayerList layers(&preview);
  layers.RerunAll();
  layers.ResetAll();
  EXPECT_TRUE(sliders.labels.empty());
  EXPECT_EQ(preview.GetSystemCount(), 0);
  // Must come before the local log goes out of scope, as this test has no TearDown to do it.
  SetPropertyControls(nullptr);
}

}  // namespace
