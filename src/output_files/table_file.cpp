// The guarded files, on every platform: a list through the files themselves, so that any number
// of outputs can be guarded without storage of its own, and changed only while interruptions
// wait.
#include "output_files/table_file.h"

#include "interruptions.h"
#include "output_files/table_file_guard.h"

namespace quodrel {

namespace {

TableFile* g_first_guarded = nullptr;

}  // namespace

void guard(TableFile& file) {
  if (file.incomplete) return;
  const DeferredInterruptions deferred;
  file.incomplete = true;
  file.previous_guarded = nullptr;
  file.next_guarded = g_first_guarded;
  if (g_first_guarded != nullptr) g_first_guarded->previous_guarded = &file;
  g_first_guarded = &file;
}

void unguard(TableFile& file) {
  if (!file.incomplete) return;
  const DeferredInterruptions deferred;
  file.incomplete = false;
  if (file.previous_guarded != nullptr) {
    file.previous_guarded->next_guarded = file.next_guarded;
  } else {
    g_first_guarded = file.next_guarded;
  }
  if (file.next_guarded != nullptr) file.next_guarded->previous_guarded = file.previous_guarded;
  file.next_guarded = file.previous_guarded = nullptr;
}

TableFile* first_guarded() { return g_first_guarded; }

void keep_file(TableFile& file) { unguard(file); }

}  // namespace quodrel
