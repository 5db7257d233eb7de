// quodrel-batch: many runs of quodrel, one per line of a cases file, and a CSV summary.
#include "programs/batch.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {  // the arguments as UTF-16
#else
int main(int argc, char** argv) {
#endif
  return quodrel::run_command(argc, argv, quodrel::BATCH_COMMAND);
}
