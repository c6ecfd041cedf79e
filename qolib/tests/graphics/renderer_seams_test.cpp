// The platform shell reaches the renderer and its display handler through its seams.
#include <gtest/gtest.h>

#include "core/graphics/renderer/graphicsshellseams.h"
#include "core/graphics/renderer/renderer.h"
#include "win/shell/displayseam.h"
#include "win/shell/rendererseam.h"

// Drives the renderer through the two shell seams alone. The first pushed clip rectangle creates
// the renderer and its display handler although no display is set, and a balanced inner push and
// pop must bring the outer rectangle back. The renderer is destroyed before the seams that reach
// it are removed.
TEST(TGraphicsShellSeamsTest, ShellSeamsReachTheRendererAndItsHandler) {
  InstallGraphicsShellSeams();
  EXPECT_FALSE(GetDisplaySeam().HasDisplayHandler()) << "no renderer yet";
  GetRendererSeam().PushClipRect(TRect(0, 0, 64, 48));
  EXPECT_TRUE(GetDisplaySeam().HasDisplayHandler()) << "the renderer is made on first use";
  EXPECT_FALSE(GetDisplaySeam().IsDisplayReady());
  EXPECT_EQ(GetDisplaySeam().DrawMouse(), -1) << "no display, no cursor";
  GetRendererSeam().PushClipRect(TRect(1, 1, 2, 2));
  GetRendererSeam().PopClipRect();
  EXPECT_EQ(TRenderer::GetInstance()->GetClipRect(), TRect(0, 0, 64, 48));
  GetRendererSeam().DestroyRenderer();
  EXPECT_FALSE(GetDisplaySeam().HasDisplayHandler());
  RemoveGraphicsShellSeams();
}
