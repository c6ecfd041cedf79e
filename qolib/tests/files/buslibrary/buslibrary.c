/* A library with a SIGBUS handler of its own, as a plug-in may have: it chains to the
   action sigaction gave it, and puts that action back before it is unloaded. */
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "chaingiven.h"

static struct sigaction given;

static void OnBusError(int sig, siginfo_t* info, void* context) {
  static const char said[] = "library handler ran\n";
  if (write(2, said, sizeof said - 1) < 0) _exit(7);
  qoCallGivenBusAction(&given, sig, info, context);
}

int qoBusLibraryInstall(void) {
  struct sigaction mine;
  memset(&mine, 0, sizeof mine);
  mine.sa_sigaction = OnBusError;
  mine.sa_flags = SA_SIGINFO;
  sigemptyset(&mine.sa_mask);
  return sigaction(SIGBUS, &mine, &given);
}

int qoBusLibraryRemove(void) { return sigaction(SIGBUS, &given, NULL); }
