// TDialog: a modal window whose contents a dialog script builds. When it joins the modal
// stack it hands its body and title to the window script in gDialogTable, runs the dialog
// script and queues a script command that waits until the dialog closes. Messages named
// "http=" + address open the address in the browser.
#pragma once

#include "core/window/modalwindow.h"

class TDialog : public TModalWindow {
 public:
  TDialog(TStr script, TStr body, TStr title);
  ~TDialog() override = default;

  static TWindow* ClassId() { return nullptr; }
  QO_WINDOW_CLASS(TDialog, TModalWindow)

  bool OnAttach() override;
  bool HandleMessage(TMessage* message) override;

  const TStr& GetScript() const { return mScript; }
  const TStr& GetBody() const { return mBody; }
  const TStr& GetTitle() const { return mTitle; }

 private:
  TStr mScript;
  TStr mBody;
  TStr mTitle;
};
