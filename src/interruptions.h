// Interruptions: what ends a run from outside (a signal on POSIX; Ctrl+C, Ctrl+Break or closing
// the window on Windows), one source per platform. Before the process ends, the run's incomplete
// outputs are given up and the console is put back as it was.
#ifndef QUODREL_INTERRUPTIONS_H
#define QUODREL_INTERRUPTIONS_H

namespace quodrel {

// While it lives, an interruption gives up every output file that is still incomplete (see
// give_up_outputs_on_interruption) and restores the console (restore_console_on_interruption)
// before the process ends as it would have: by the same signal on POSIX, so that the shell sees
// why; with status 0xC000013A on Windows. A signal that the process inherited as ignored (what
// nohup ignores) stays ignored. One per process, made when the program starts; its end puts back
// what it replaced. Where a handler cannot be installed, says so on standard error, after the
// program's name: that interruption would end the process without undoing anything.
class Interruptions {
 public:
  explicit Interruptions(const char* program_name);
  ~Interruptions();
  Interruptions(const Interruptions&) = delete;
  Interruptions& operator=(const Interruptions&) = delete;

 private:
  struct Handlers;
  Handlers* handlers_ = nullptr;  // in static storage: nothing is allocated
};

// While one lives, an interruption waits, and acts when the last one ends: so that a file is
// guarded from the moment it is created, and the outputs of a run end all whole or all given up.
// Nests. On Windows, once an interruption has acted the process is ending: making one then never
// returns, so that nothing more is created or written.
class DeferredInterruptions {
 public:
  DeferredInterruptions();
  ~DeferredInterruptions();
  DeferredInterruptions(const DeferredInterruptions&) = delete;
  DeferredInterruptions& operator=(const DeferredInterruptions&) = delete;
};

// Inside the outermost DeferredInterruptions, lets interruptions act again while it lives: for a
// wait that may last, such as opening a FIFO that has no reader yet.
class ActingInterruptions {
 public:
  ActingInterruptions();
  ~ActingInterruptions();
  ActingInterruptions(const ActingInterruptions&) = delete;
  ActingInterruptions& operator=(const ActingInterruptions&) = delete;
};

}  // namespace quodrel

#endif
