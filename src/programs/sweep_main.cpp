// quodrel-sweep: the response spectrum of a sine sweep test profile, as quodrel's two tables.
#include "programs/sweep.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {  // the arguments as UTF-16
#else
int main(int argc, char** argv) {
#endif
  return quodrel::run_command(argc, argv, quodrel::SWEEP_COMMAND);
}
