// The window manager's message queue: posting, processing and dispatch.
#include "core/window/message.h"
#include "core/window/modalwindow.h"
#include "core/window/windowhost.h"
#include "core/window/windowmanager.h"

// Nothing is dispatched here; messages wait in order of posting until ProcessMessages runs.
void TWindowManager::PostMessage(TMessage* message) {
  if (message) mMessages.push_back(message);
}

void TWindowManager::ProcessMessages() {
  while (!mMessages.empty()) {
    TMessage* message = mMessages.front();
    // Removed before dispatch, so a nested call cannot dispatch it twice. Messages posted
    // meanwhile are handled in this same run.
    mMessages.pop_front();
    DispatchMessage(message);
  }
}

void TWindowManager::AddListener(TMessageListener* listener) { mListeners.push_back(listener); }

// Quit is handled before any listener sees it. An untargeted message goes to the listeners until
// one returns true, then to the focus window or the top modal.
void TWindowManager::DispatchMessage(TMessage* message) {
  if (!message) return;
  TMessage* argument = GetMessageArgument(message);
  if (message->GetType() == kMessageQuit) {
    delete message;
    GetWindowHost().PostQuit(0);
    return;
  }
  TWindow* target = message->GetTarget();
  if (!target) {
    for (TMessageListener* listener : mListeners)
      if (listener->OnMessage(argument)) {
        delete message;
        return;
      }
    target = mFocus ? mFocus : GetTopModal();
    if (!target) {
      delete message;
      return;
    }
  }
  target->SendMessage(message);
}
