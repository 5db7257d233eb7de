/*
 * Sets aside a block of malloc memory while a MemoryReserve lives, and installs a new handler that
 * frees it and throws std::bad_alloc once operator new fails; renew_memory_reserve allocates it
 * again afterwards.
 */
#include "memory_reserve.h"

#include <cstdlib>
#include <new>

namespace quodrel {

namespace {

constexpr std::size_t RESERVE_SIZE = 8 * 1024;  // a message and the removals need far less
void* g_reserve = nullptr;
bool g_reserving = false;

void free_reserve_and_throw() {
  std::free(g_reserve);
  g_reserve = nullptr;
  throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve() {
  // Set before renewing, since renew_memory_reserve allocates only while this is true.
  g_reserving = true;
  renew_memory_reserve();
  std::set_new_handler(free_reserve_and_throw);
}

MemoryReserve::~MemoryReserve() {
  std::set_new_handler(nullptr);
  std::free(g_reserve);
  g_reserve = nullptr;
  g_reserving = false;
}

bool MemoryReserve::ready() const { return g_reserve != nullptr; }

void renew_memory_reserve() {
  if (g_reserving && g_reserve == nullptr) g_reserve = std::malloc(RESERVE_SIZE);
}

}  // namespace quodrel
