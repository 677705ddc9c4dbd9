// The fiber-local slots behind ThreadScratch on Windows.
#include <windows.h>

#include <new>

#include "platform/thread_scratch.h"

// x86-64 Windows has one calling convention, so the release function is the callback.
unsigned long NewThreadSlot(ThreadSlotRelease release) {
  const DWORD slot = FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(release));
  if (slot == FLS_OUT_OF_INDEXES) throw std::bad_alloc();
  return slot;
}

void* ThreadSlotValue(unsigned long slot) { return FlsGetValue(slot); }

void SetThreadSlotValue(unsigned long slot, void* value) {
  if (!FlsSetValue(slot, value)) throw std::bad_alloc();
}
