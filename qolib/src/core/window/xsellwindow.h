// TXSellWindow: presents other games. A screen script lays out its children (texts
// "descrip1".., link buttons "xsellbutton1"..., logos and a site button); the script
// function "SetupXSell" fills the texts and the link table from an XML file, and
// "LaunchGameLink"(n) opens game n's address (0: the site) in the browser. The two
// functions act on the newest such window and do nothing once it is gone.
#pragma once

#include "core/window/window.h"

class TXSellWindow : public TWindow {
 public:
  static constexpr i32 kGameLinks = 7;

  TXSellWindow();
  ~TXSellWindow() override;

  static TWindow* ClassId() { return Create(); }
  static TWindow* Create() { return new TXSellWindow; }
  static TWindowClassId GetClassId() { return &TXSellWindow::ClassId; }
  const char* GetClassName() const override { return "TXSellWindow"; }
  bool IsA(TWindowClassId id) const override { return id == &TXSellWindow::ClassId || TWindow::IsA(id); }

  void Init(TWindowStyle& style) override;
  void SetupXSell();
  // 0: the site; 1 to 7: that game. Other indices do nothing.
  void LaunchGameLink(i32 index);

  const TStr& GetGameLink(i32 n) const { return mGameLinks[n - 1]; }
  const TStr& GetSiteLink() const { return mSiteLink; }
  const TStr& GetConfigFile() const { return mConfigFile; }
  bool GetAutoExpand() const { return mAutoExpand; }

 private:
  void FillFromFile(i32* gameCount);
  void CentreOnPosition(TWindow* window);

  TStr mGameLinks[kGameLinks];
  TStr mSiteLink;
  TStr mConfigFile = "xsell/xsell.xml";
  bool mAutoExpand = false;
};
