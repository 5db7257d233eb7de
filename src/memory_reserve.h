// Memory set aside, so that a run that runs out of memory can still say so.
#ifndef QUODREL_MEMORY_RESERVE_H
#define QUODREL_MEMORY_RESERVE_H

namespace quodrel {

// While it lives, an allocation that fails first frees the memory set aside and then throws
// std::bad_alloc: the exception itself, the message and the removal of incomplete tables then
// have memory to use. One per process, made before anything else allocates.
class MemoryReserve {
 public:
  MemoryReserve();
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // Whether the memory could be set aside: where it could not, the process has too little
  // memory for a run.
  bool ready() const;
};

// Sets memory aside again after a run used it, where there is some and a MemoryReserve lives.
void renew_memory_reserve();

}  // namespace quodrel

#endif
