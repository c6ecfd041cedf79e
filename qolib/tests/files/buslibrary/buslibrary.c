/* A library with a SIGBUS handler of its own, as a plug-in may have: it chains to the
   action sigaction gave it, and puts that action back before it is unloaded. */
#include <signal.h>
#include <string.h>
#include <unistd.h>

static struct sigaction given;

static void OnBusError(int sig, siginfo_t* info, void* context) {
  static const char said[] = "library handler ran\n";
  if (write(2, said, sizeof said - 1) < 0) _exit(7);
  if (given.sa_flags & SA_SIGINFO) {
    given.sa_sigaction(sig, info, context);
  } else if (given.sa_handler == SIG_DFL || (given.sa_handler == SIG_IGN && info->si_code > 0)) {
    signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0) raise(SIGBUS);
  } else if (given.sa_handler != SIG_IGN) {
    given.sa_handler(sig);
  }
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
