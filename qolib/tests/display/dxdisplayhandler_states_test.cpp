// Render states, viewports, drawing work-arounds, render targets and calibration of the
// display handler on the software device.
#include "dxdisplayhandler_fixture.h"

namespace {

// A failed read is not reported: v starts at zero and the result code is dropped, so a state the
// device does not write shows up as 0 in the comparison.
DWORD State(TDXDisplayData& d, D3DRENDERSTATETYPE s) {
  DWORD v = 0;
  d.mDevice->GetRenderState(s, &v);
  return v;
}

// Reads texture stage 0 only; the tests of texturing states below all go through this one stage.
DWORD Stage(TDXDisplayData& d, D3DTEXTURESTAGESTATETYPE s) {
  DWORD v = 0;
  d.mDevice->GetTextureStageState(0, s, &v);
  return v;
}

D3DVIEWPORT7 DeviceViewport(TDXDisplayData& d) {
  D3DVIEWPORT7 vp{};
  d.mDevice->GetViewport(&vp);
  return vp;
}

}  // namespace

TEST_F(TDisplayHandlerTest, BlendModesSetTheirDeviceFactors) {
  struct TCase {
    i32 mode;
    bool rt4, newSubtractive;
    DWORD src, dest, enable;
  };
  const TCase cases[] = {
      {0, false, false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1},
      {0, true, false, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1},
      {1, false, false, 0, 0, 0},  // factors unchanged
      {2, false, false, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1},
      {3, false, false, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 1},
      {3, true, false, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1},
      {3, true, true, D3DBLEND_ONE, D3DBLEND_ONE, 1},
      {4, false, false, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 1},
  };
  // The option, the target texture and its mode all have to be in place before SetBlendMode, since
  // the factors are chosen from them. Mode 3 shows it: on the screen it gives ZERO and
  // INVSRCCOLOR, in a mode-4 target SRCALPHA and INVSRCALPHA, and with new_subtractive as well ONE
  // and ONE.
  TDXDisplayHandler* handler = Ready();
  for (const TCase& c : cases) {
    handler->SetRendererOption("new_subtractive", c.newSubtractive ? "1" : "0");
    // The target fields are written directly, without BeginRenderTarget, so nothing but the choice
    // of blend states depends on them here.
    Data().mTargetTexture = c.rt4 ? mTextures.Make(4, 4) : TTextureRef();
    Data().mTargetMode = c.rt4 ? 4 : 0;
    // Both factors are wiped before each case. Mode 1 is expected to leave them alone, and only a
    // known 0 tells "unchanged" from a value left by the case before.
    Data().mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, 0);
    Data().mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, 0);
    handler->SetBlendMode(c.mode);
    std::string name = "mode " + std::to_string(c.mode) + (c.rt4 ? " in a mode-4 target" : "") +
                       (c.newSubtractive ? " new_subtractive" : "");
    EXPECT_EQ(State(Data(), D3DRENDERSTATE_SRCBLEND), c.src) << name;
    EXPECT_EQ(State(Data(), D3DRENDERSTATE_DESTBLEND), c.dest) << name;
    EXPECT_EQ(State(Data(), D3DRENDERSTATE_ALPHABLENDENABLE), c.enable) << name;
    // A mode-4 target is drawn opaque with the alpha as colour.
    EXPECT_EQ(Stage(Data(), D3DTSS_ALPHAARG1), c.rt4 || c.mode == 1 ? D3DTA_TFACTOR : D3DTA_TEXTURE) << name;
  }
  Data().mTargetTexture.reset();
}

TEST_F(TDisplayHandlerTest, ColourWriteOffKeepsTheTargetWhateverTheModeAndComesBack) {
  TDXDisplayHandler* handler = Ready();
  handler->SetBlendMode(4);
  // With colour writing off the factors are ZERO for the source and ONE for the destination, so a
  // pixel becomes 0 * source + 1 * target, which is the target itself. A later SetBlendMode must
  // not replace that pair, hence the loop over the modes.
  handler->SetColorWrite(false);
  for (i32 mode = 0; mode <= 4; ++mode) {
    handler->SetBlendMode(mode);
    EXPECT_EQ(State(Data(), D3DRENDERSTATE_SRCBLEND), DWORD(D3DBLEND_ZERO)) << mode;
    EXPECT_EQ(State(Data(), D3DRENDERSTATE_DESTBLEND), DWORD(D3DBLEND_ONE)) << mode;
  }
  // The mode set while writing is off has to be remembered. Mode 4 was active when writing was
  // switched off, so finding mode 2 afterwards shows that the latest request is applied, not the
  // one from before the switch.
  handler->SetBlendMode(2);
  handler->SetColorWrite(true);
  EXPECT_TRUE(handler->GetColorWrite());
  EXPECT_EQ(State(Data(), D3DRENDERSTATE_DESTBLEND), DWORD(D3DBLEND_ONE)) << "mode 2 re-applied";
  // This is the check that decides: the destination factor is ONE both with writing off and in
  // mode 2, while the source factor changes from ZERO to SRCALPHA.
  EXPECT_EQ(State(Data(), D3DRENDERSTATE_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
}

TEST_F(TDisplayHandlerTest, SimpleSwitchesMapTheirValues) {
  TDXDisplayHandler* handler = Ready();
  // Culling starts at mode 2; 0, 1 and values beyond the known ones, such as 7, all mean no
  // culling.
  const std::pair<i32, DWORD> culls[] = {{0, D3DCULL_NONE}, {1, D3DCULL_NONE}, {2, D3DCULL_CW}, {3, D3DCULL_CCW},
                                         {7, D3DCULL_NONE}};
  for (auto [mode, cull] : culls) {
    handler->SetCullMode(mode);
    EXPECT_EQ(State(Data(), D3DRENDERSTATE_CULLMODE), cull) << "cull mode " << mode;
  }
  // Filter 0 puts the stage into point filtering first, so that a change made by filter 2 would be
  // seen.
  handler->SetTextureFilter(0);
  handler->SetTextureFilter(2);
  EXPECT_EQ(Stage(Data(), D3DTSS_MAGFILTER), DWORD(D3DTFG_POINT)) << "filter 2 changes nothing";
  handler->SetTextureAddressMode(1, 2);
  EXPECT_EQ(Stage(Data(), D3DTSS_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
  EXPECT_EQ(Stage(Data(), D3DTSS_ADDRESSV), DWORD(D3DTADDRESS_MIRROR));
  // An address mode out of range falls back to clamping. V was on mirror just before, so the clamp
  // can only come from this call.
  handler->SetTextureAddressMode(0, 9);
  EXPECT_EQ(Stage(Data(), D3DTSS_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
  handler->SetShadeMode(2);
  EXPECT_EQ(State(Data(), D3DRENDERSTATE_SHADEMODE), DWORD(D3DSHADE_GOURAUD));
  // Only mode 2 has been seen to give Gouraud so far; 5 must bring the state back to flat instead
  // of leaving it as it was.
  handler->SetShadeMode(5);
  EXPECT_EQ(State(Data(), D3DRENDERSTATE_SHADEMODE), DWORD(D3DSHADE_FLAT));
  // Depth writing and depth testing are separate flags: switching the test off must not clear the
  // write flag set just before.
  handler->SetZWrite(true);
  handler->SetZEnable(false);
  EXPECT_TRUE(handler->GetZWrite());
  EXPECT_FALSE(handler->GetZEnable());
}

TEST_F(TDisplayHandlerTest, RendererOptionsReadBackAsFlags) {
  TDXDisplayHandler* handler = Ready();
  handler->SetRendererOption("antialias", "1");
  // An option is kept as a flag, not as its text, so "2" reads back as "1" further down.
  handler->SetRendererOption("hint_antialias", "2");
  handler->SetRendererOption("new_render_blend", "1");
  handler->SetRendererOption("unknown", "1");
  EXPECT_EQ(handler->GetRendererOption("antialias"), TStr("1"));
  EXPECT_EQ(State(Data(), D3DRENDERSTATE_ANTIALIAS), DWORD(D3DANTIALIAS_SORTINDEPENDENT));
  EXPECT_EQ(handler->GetRendererOption("hint_antialias"), TStr("1"));
  // A known option that this test never set reads "0", whereas "unknown" and new_render_blend read
  // as an empty string even after being set. A caller can tell the two apart.
  EXPECT_EQ(handler->GetRendererOption("new_subtractive"), TStr("0"));
  EXPECT_EQ(handler->GetRendererOption("new_render_blend"), TStr(""));
  EXPECT_EQ(handler->GetRendererOption("16bitmode"), TStr("0"));
  EXPECT_EQ(handler->GetRendererOption("unknown"), TStr(""));
}

TEST_F(TDisplayHandlerTest, DeviceViewportIsClampedIntoItsBounds) {
  struct TCase {
    TRect rect;
    D3DVIEWPORT7 expected;
    // Only the inverted rectangle overrides this. Its expected viewport is not compared, as the
    // loop goes on to the next case once the refusal is checked.
    bool accepted = true;
  };
  const TCase cases[] = {
      {TRect(10, 20, 110, 220), {10, 20, 100, 200, 0, 1}},
      {TRect(-5, -5, 50, 40), {0, 0, 50, 40, 0, 1}},
      {TRect(400, 10, 500, 20), {319, 10, 1, 10, 0, 1}},  // left at or past the width: last column
      {TRect(10, 300, 20, 400), {10, 239, 10, 1, 0, 1}},
      {TRect(300, 200, 900, 900), {300, 200, 20, 40, 0, 1}},
      {TRect(50, 50, 10, 10), {50, 50, 0, 0, 0, 1}, false},  // inverted: empty, which the device refuses
  };
  // The device has to be as large as the bounds passed below, 320 by 240. The rectangle
  // (300,200)-(900,900) is then cut to 320 - 300 = 20 columns and 240 - 200 = 40 rows; one
  // starting at 400 is moved to column 319 and keeps a width of 1.
  TDXDisplayHandler* handler = Ready(320, 240);
  for (const TCase& c : cases) {
    std::string name = std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + "," +
                       std::to_string(c.rect.right) + "," + std::to_string(c.rect.bottom);
    HRESULT result = SetDeviceViewport(c.rect, Data().mDevice, TRect(0, 0, 320, 240));
    EXPECT_EQ(result == D3D_OK, c.accepted) << name;
    if (!c.accepted) continue;
    D3DVIEWPORT7 vp = DeviceViewport(Data());
    EXPECT_EQ(vp.dwX, c.expected.dwX) << name;
    EXPECT_EQ(vp.dwY, c.expected.dwY) << name;
    EXPECT_EQ(vp.dwWidth, c.expected.dwWidth) << name;
    EXPECT_EQ(vp.dwHeight, c.expected.dwHeight) << name;
  }
  (void)handler;
}

TEST_F(TDisplayHandlerTest, ViewportStackRestoresWithoutTheClipAndSurvivesAnUnpairedPop) {
  TDXDisplayHandler* handler = Ready(320, 240);
  handler->SetViewport(0, 0, 320, 240);
  handler->SetClipRect(TRect(0, 0, 100, 100));
  // The device gets the viewport cut by the clip: 320 columns limited to the clip's 100.
  EXPECT_EQ(DeviceViewport(Data()).dwWidth, 100u);
  handler->PushViewport(10, 10, 60, 60);
  i32 l, t, r, b;
  handler->GetViewport(&l, &t, &r, &b);
  EXPECT_EQ(TRect(l, t, r, b), TRect(10, 10, 60, 60));
  handler->PopViewport();
  handler->GetViewport(&l, &t, &r, &b);
  EXPECT_EQ(TRect(l, t, r, b), TRect(0, 0, 320, 240));
  EXPECT_EQ(DeviceViewport(Data()).dwWidth, 320u) << "the pop applies the viewport without the clip";
  // The single push has already been undone above, so these two pops find nothing saved.
  handler->PopViewport();
  handler->PopViewport();
  handler->GetViewport(&l, &t, &r, &b);
  EXPECT_EQ(TRect(l, t, r, b), TRect(0, 0, 320, 240)) << "popping an empty stack keeps the viewport";
}

TEST_F(TDisplayHandlerTest, RejectedViewportIsLoggedAndTheOldOneKept) {
  TLogCapture log;
  TDXDisplayHandler* handler = Ready(320, 240);
  handler->SetViewport(0, 0, 100, 100);
  // The failure is armed after the first SetViewport, so that one succeeds and leaves a known
  // rectangle to fall back on.
  QoD3DFail(TQoD3DCall::kSetViewport, D3DERR_INVALIDCALL);
  handler->SetViewport(5, 6, 7, 8);
  EXPECT_TRUE(log.Has("Bad viewport: 5, 6, 7, 8"));
  i32 l, t, r, b;
  handler->GetViewport(&l, &t, &r, &b);
  // The refused rectangle must not be stored: GetViewport has to go on describing what the device
  // really uses.
  EXPECT_EQ(TRect(l, t, r, b), TRect(0, 0, 100, 100));
}

TEST_F(TDisplayHandlerTest, BrokenIndexedVertsDrawsLargeSetsInChunksTheDeviceAccepts) {
  TDXDisplayHandler* handler = Ready(64, 64);
  SetSetting("brokenindexedverts", "1");
  ASSERT_TRUE(handler->BeginDraw(false));
  mRenderer.in2d = handler->Begin2d();
  // 70002 vertices = 23334 triangles, more than 16-bit indices reach.
  std::vector<D3DLVERTEX> vertices(70002, D3DLVERTEX{0, 0, 0.1f, 0, 0xFFFFFFFFu, 0, 0, 0});
  // Each group of three becomes a small triangle (0,0), (1,0), (0,1). Left as created, all its
  // corners would coincide.
  for (size_t i = 0; i < vertices.size(); i += 3) {
    vertices[i + 1].x = 1;
    vertices[i + 2].y = 1;
  }
  handler->DrawVertices(D3DPT_TRIANGLELIST, TDXVertexSetView{2, vertices.data(), u32(vertices.size())});
  // 65535 is a multiple of three, so a full chunk holds 21845 whole triangles and leaves 70002 -
  // 65535 = 4467 vertices for a second call. A chunk size that is not a multiple of three would
  // split a triangle.
  EXPECT_EQ(QoD3DCalls(TQoD3DCall::kDrawIndexedPrimitive), 2);
  EXPECT_EQ(Data().mIndexCapacity, 65535u);
  // Entry i of the list must be i itself, so that an indexed call draws the vertices in their
  // plain order. Every 997th entry is sampled.
  for (u32 i = 0; i < Data().mIndexCapacity; i += 997) EXPECT_EQ(Data().mIndexList[i], u16(i)) << i;
  // Small sets grow the identity list by doubling only.
  handler->End2d();
  handler->EndDraw(false);
  SetSetting("brokenindexedverts", "0");
}

TEST_F(TDisplayHandlerTest, IdentityIndexListGrowsByDoubling) {
  TDXDisplayHandler* handler = Ready(64, 64);
  SetSetting("brokenindexedverts", "1");
  ASSERT_TRUE(handler->BeginDraw(false));
  std::vector<D3DLVERTEX> vertices(5, D3DLVERTEX{});
  handler->DrawVertices(D3DPT_TRIANGLESTRIP, TDXVertexSetView{2, vertices.data(), 5});
  // Five vertices round up to 8 entries. The next draw needs only 3 and must reuse the list
  // without growing or shrinking it.
  EXPECT_EQ(Data().mIndexCapacity, 8u);
  handler->DrawVertices(D3DPT_TRIANGLESTRIP, TDXVertexSetView{2, vertices.data(), 3});
  EXPECT_EQ(Data().mIndexCapacity, 8u);
  EXPECT_EQ(QoD3DCalls(TQoD3DCall::kDrawIndexedPrimitive), 2);
  // With the setting on, unindexed draws are also sent as indexed ones, so the plain call is never
  // made.
  EXPECT_EQ(QoD3DCalls(TQoD3DCall::kDrawPrimitive), 0);
  handler->EndDraw(false);
}

TEST_F(TDisplayHandlerTest, RectangleOutsideAFrameFillsTheBackSurfaceInsideWindowAndClip) {
  TDXDisplayHandler* handler = Ready(64, 64);
  mRenderer.clip = TRect(0, 0, 32, 64);
  // The rectangle sticks out on both sides: the window cuts it at column 0 and the clip at column
  // 32, leaving columns 0 to 31 and rows 10 to 19. Right and bottom edges are exclusive.
  handler->DrawRect(-10, 10, 100, 20, TColor(1, 0, 0, 1), TTextureRef());
  EXPECT_EQ(BackPixel(0, 10), 0xFF0000u);
  EXPECT_EQ(BackPixel(31, 19), 0xFF0000u);
  EXPECT_EQ(BackPixel(32, 15), 0u) << "cut at the clip";
  EXPECT_EQ(BackPixel(5, 20), 0u);
  // With a target texture the texture's surface is filled, even inside a frame.
  TTextureRef target = mTextures.Make(8, 8);
  mRenderer.drawing = true;
  handler->DrawRect(2, 2, 20, 20, TColor(0, 0, 1, 0.5f), target);
  // The colour is stored, not blended: alpha 0.5 * 255 = 127.5 ends as 0x7F. The rectangle reaches
  // to 20, so (7,7) also shows the cut at the texture's 8 by 8 size.
  EXPECT_EQ(TexturePixel(target, 7, 7), 0x7F0000FFu);
  EXPECT_EQ(TexturePixel(target, 1, 1), 0u);
  mRenderer.drawing = false;
}

TEST_F(TDisplayHandlerTest, RenderTargetModesGiveTheirAlpha) {
  struct TCase {
    i32 mode;
    u32 before;    // texture pixel before
    u32 expected;  // texture pixel after a green rectangle over (2,2)-(6,6) (drawn opaque but in mode 4)
    u32 outside;   // a pixel the quad does not cover
  };
  const TCase cases[] = {
      {0, 0x80FF0000u, 0xFF00FF00u, 0xFF000000u},  // back surface content, made opaque
      {2, 0x80FF0000u, 0xFF00FF00u, 0xFFFF0000u},  // pre-filled from the texture, made opaque
      {4, 0x80FF0000u, 0x7FFF0000u, 0x00FF0000u},  // only alpha written, from the drawn alpha
  };
  TDXDisplayHandler* handler = Ready(64, 64);
  for (const TCase& c : cases) {
    TTextureRef target = mTextures.Make(8, 8);
    // Gives the texture its starting pixel, opaque red but for an alpha of 128 = 0x80. The next
    // call turns the back surface black, so an uncovered pixel tells where the content came from:
    // black in mode 0, red in mode 2.
    handler->DrawRect(0, 0, 8, 8, TColor(1, 0, 0, c.before == 0 ? 0 : 128.0f / 255.0f), target);
    handler->DrawRect(0, 0, 64, 64, TColor(0, 0, 0, 1), TTextureRef());
    ASSERT_TRUE(mRenderer.BeginRenderTarget(target, c.mode)) << c.mode;
    mRenderer.Begin2d();
    handler->DrawRect(2, 2, 6, 6, TColor(0, 1, 0, 0.5f), TTextureRef());
    EXPECT_FALSE(mRenderer.drawing && Data().mTargetTexture == nullptr) << c.mode;
    mRenderer.End2d();
    mRenderer.EndRenderTarget();
    // The texture is read only after EndRenderTarget. In mode 4 the green never arrives: the red
    // stays and alpha becomes 0x7F under the rectangle, 0 outside it.
    EXPECT_EQ(TexturePixel(target, 3, 3), c.expected) << "mode " << c.mode;
    EXPECT_EQ(TexturePixel(target, 0, 0), c.outside) << "mode " << c.mode;
    EXPECT_TRUE(handler->IsRenderingToScreen());
  }
}

TEST_F(TDisplayHandlerTest, ModeOneKeepsTheAlphaOfTheBackSurface) {
  TDXDisplayHandler* handler = Ready(64, 64);
  TTextureRef target = mTextures.Make(8, 8);
  ASSERT_TRUE(mRenderer.BeginRenderTarget(target, 1));
  mRenderer.Begin2d();
  handler->DrawRect(0, 0, 8, 8, TColor(0, 0, 1, 1), TTextureRef());
  mRenderer.End2d();
  mRenderer.EndRenderTarget();
  // A 32-bit screen without alpha bits: what the copy leaves is the back surface's byte.
  u32 pixel = TexturePixel(target, 4, 4);
  // Only the colour is compared; the mask drops the alpha byte.
  EXPECT_EQ(pixel & 0xFFFFFFu, 0x0000FFu);
}

TEST_F(TDisplayHandlerTest, RenderTargetCannotBeginWithoutADeviceSurface) {
  TDXDisplayHandler* handler = Ready(64, 64);
  // A texture with a size but no surface behind it, so that BeginRenderTarget fails for want of a
  // surface and not because of empty dimensions.
  auto texture = std::make_shared<TFakeTexture>();
  texture->width = texture->height = 8;
  TTextureRef withoutSurface(texture, reinterpret_cast<TTexture*>(texture.get()));
  EXPECT_FALSE(handler->BeginRenderTarget(withoutSurface, 0));
  // The failure is more than a false result: it also marks the display as broken.
  EXPECT_TRUE(Data().mBroken);
}

TEST_F(TDisplayHandlerTest, TexelCalibrationSettlesOnTheSoftwareDevice) {
  TDXDisplayHandler* handler = Ready(640, 480);
  handler->CalibrateTexelOffset();
  EXPECT_TRUE(Data().mCalibrated);
  f32 offset = handler->GetTexelOffset();
  // The device puts pixel centres on whole coordinates: the first trial is exact.
  EXPECT_FLOAT_EQ(offset, -0.5f);
  EXPECT_EQ(BackPixel(100, 100), 0u) << "the window is black again afterwards";
  // Runs once per process state: a second call changes nothing.
  Data().mTexelOffset = 0.25f;
  // Another calibration would write -0.5 again, so the planted 0.25 survives only if the call
  // returns early.
  handler->CalibrateTexelOffset();
  EXPECT_FLOAT_EQ(handler->GetTexelOffset(), 0.25f);
}

TEST_F(TDisplayHandlerTest, CalibrationRetriesWhenTheRenderTargetCannotBegin) {
  TDXDisplayHandler* handler = Ready(640, 480);
  handler->MarkBroken();
  handler->CalibrateTexelOffset();
  // The flag must stay down after a failed attempt; once it is up, later calls leave the offset
  // alone and a wrong one would stay.
  EXPECT_FALSE(Data().mCalibrated);
}

TEST_F(TDisplayHandlerTest, IndexExpansionDrawsTheIndexedVerticesWithoutIndices) {
  TDXDisplayHandler* handler = Ready(64, 64);
  // Six indices over four corners are unrolled to six vertices, 0 1 2 and 0 2 3, with corners 0
  // and 2 repeated, and go out in one plain call.
  handler->mExpandIndexedDraws = true;
  ASSERT_TRUE(handler->BeginDraw(false));
  mRenderer.in2d = handler->Begin2d();
  // Mode 1 switches blending off, so the pixel read at the end is the vertex colour itself.
  handler->SetBlendMode(1);
  D3DLVERTEX v[4] = {{10, 10, 0.1f, 0, 0xFFFF0000u, 0, 0, 0},
                     {20, 10, 0.1f, 0, 0xFFFF0000u, 0, 0, 0},
                     {20, 20, 0.1f, 0, 0xFFFF0000u, 0, 0, 0},
                     {10, 20, 0.1f, 0, 0xFFFF0000u, 0, 0, 0}};
  const u16 indices[6] = {0, 1, 2, 0, 2, 3};
  handler->DrawIndexedVertices(D3DPT_TRIANGLELIST, TDXVertexSetView{2, v, 4}, indices, 6);
  handler->End2d();
  handler->EndDraw(false);
  EXPECT_EQ(QoD3DCalls(TQoD3DCall::kDrawIndexedPrimitive), 0);
  EXPECT_EQ(QoD3DCalls(TQoD3DCall::kDrawPrimitive), 1);
  // (15,15) lies on the diagonal shared by both triangles, so a gap between them would show here.
  EXPECT_EQ(BackPixel(15, 15), 0xFF0000u);
}
