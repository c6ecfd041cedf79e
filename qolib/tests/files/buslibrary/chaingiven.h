/* What a program's SIGBUS handler does with a bus error it did not cause: calls the action
   sigaction gave it, as the kernel would have taken it (the default one put back, and a
   sent SIGBUS sent again; an ignored fault ends the process too). For the guard's tests
   and the library they load. */
#pragma once

#include <signal.h>

static inline void qoCallGivenBusAction(const struct sigaction* given, int sig, siginfo_t* info, void* context) {
  if (given->sa_flags & SA_SIGINFO) {
    given->sa_sigaction(sig, info, context);
  } else if (given->sa_handler == SIG_DFL || (given->sa_handler == SIG_IGN && info->si_code > 0)) {
    signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0) raise(SIGBUS);
  } else if (given->sa_handler != SIG_IGN) {
    given->sa_handler(sig);
  }
}
