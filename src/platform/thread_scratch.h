// Scratch objects kept per thread between calls (work grids, buffers), destroyed when
// their thread ends. There is one object per type and thread, so each use names a type
// of its own.
//
// On POSIX hosts this is a thread_local object. MinGW-w64's thread_local runs the
// destructors of a finished thread after that thread's storage has been freed, so a
// destructor frees pointers read from freed memory and corrupts the heap; on Windows
// the object is therefore kept in a fiber-local slot whose callback deletes it when the
// thread ends (an object of the main thread lives until the process ends).
#pragma once

#ifdef _WIN32

#include <memory>

// A fiber-local slot whose callback, run as a thread ends, hands the slot's value to
// `release`.
using ThreadSlotRelease = void (*)(void* value);
unsigned long NewThreadSlot(ThreadSlotRelease release);
void* ThreadSlotValue(unsigned long slot);
void SetThreadSlotValue(unsigned long slot, void* value);

template <typename T>
T& ThreadScratch() {
  static const unsigned long slot =
      NewThreadSlot([](void* value) { delete static_cast<T*>(value); });
  if (void* value = ThreadSlotValue(slot)) return *static_cast<T*>(value);
  auto made = std::make_unique<T>();
  SetThreadSlotValue(slot, made.get());
  return *made.release();
}

#else

template <typename T>
T& ThreadScratch() {
  thread_local T scratch;
  return scratch;
}

#endif
