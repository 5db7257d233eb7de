// Interruptions on Windows: one console control handler for the process, registered when the
// program starts. It runs on a thread of its own while the run goes on; a lock keeps it apart from
// the run's steps that create, write, check or close outputs. Nothing that takes the console's
// own lock (SetConsoleCtrlHandler) is called while this lock is held.
#include <windows.h>

#include <cstdio>

#include "console.h"
#include "console_win32.h"
#include "interruptions.h"
#include "output_files/table_file.h"

namespace quodrel {

namespace {

CRITICAL_SECTION& outputs_lock() {
  static struct Lock {
    Lock() { InitializeCriticalSection(&section); }
    CRITICAL_SECTION section;
  } lock;
  return lock.section;
}

// Set once an interruption has given up the outputs: the process is ending.
volatile LONG g_ending = 0;

BOOL WINAPI on_console_event(DWORD event) {
  note_console_break(event);
  EnterCriticalSection(&outputs_lock());
  InterlockedExchange(&g_ending, 1);
  give_up_outputs_on_interruption();
  LeaveCriticalSection(&outputs_lock());
  restore_console_on_interruption();
  return FALSE;  // and let the default handling end the process, with status 0xC000013A
}

}  // namespace

Interruptions::Interruptions(const char* program_name) {
  outputs_lock();  // made before the handler can need it
  if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
    std::fprintf(stderr, "%s: an interruption may leave an incomplete output (Windows error %lu)\n",
                 program_name, GetLastError());
  }
}

Interruptions::~Interruptions() { SetConsoleCtrlHandler(on_console_event, FALSE); }

DeferredInterruptions::DeferredInterruptions() {
  EnterCriticalSection(&outputs_lock());
  if (g_ending != 0) {
    LeaveCriticalSection(&outputs_lock());
    Sleep(INFINITE);  // the default handling is ending the process
  }
}

DeferredInterruptions::~DeferredInterruptions() { LeaveCriticalSection(&outputs_lock()); }

ActingInterruptions::ActingInterruptions() { LeaveCriticalSection(&outputs_lock()); }

ActingInterruptions::~ActingInterruptions() { EnterCriticalSection(&outputs_lock()); }

}  // namespace quodrel
