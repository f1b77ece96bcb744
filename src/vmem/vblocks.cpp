#include "vmem/vblocks.h"

#include <array>
#include <memory>
#include <string>

#include "platform/exit_chain.h"
#include "platform/heap.h"
#include "platform/stop.h"
#include "vmem/ems.h"

namespace rostram {

std::uint16_t NextHandle = 1;
int HandlePageCount = 0;

namespace {

static_assert(kEmsPageSize == kVPageSize, "a page of expanded memory holds one virtual page");

// A number is in use from AllocateVArray (or a GrowVArray that creates it) until FreeVArray,
// even while ShrinkVArray has left it without pieces: its owner still holds it.
struct HandleSlot {
  Extent* First = nullptr;
  bool InUse = false;
};
using HandlePage = std::array<HandleSlot, kHandlePageSlots>;

// Plain pointers on purpose: the pages (and the chains they hold) live until the process ends,
// and must still be reachable from here then, not destroyed by a static destructor that would
// leave the Extent records dangling.
std::array<HandlePage*, kMaxHandlePages> HandleTable{};
Extent* FreeList = nullptr;
ExitHandler SavedExit = nullptr;

// A new page of the HandleTable is made only while the heap's largest free block is larger.
constexpr std::int32_t kHandlePageHeapReserve = 1024;

std::int64_t RoundUp16Wide(std::int64_t n) {
  std::int64_t r = (n / 16) * 16;
  return r < n ? r + 16 : r;
}

HandleSlot* SlotOf(VArray h) {
  if (h == 0 || h > kHandlePageSlots * HandlePageCount) return nullptr;
  return &(*HandleTable[(h - 1) / kHandlePageSlots])[(h - 1) % kHandlePageSlots];
}

Extent* LastPiece(Extent* first) {
  if (first == nullptr) return nullptr;
  while (first->Next != nullptr) first = first->Next;
  return first;
}

void DisposeChain(Extent* e) {
  while (e != nullptr) {
    Extent* next = e->Next;
    delete e;
    e = next;
  }
}

void InsertFree(Extent* e) {
  if (FreeList == nullptr || CompareExtents(*e, *FreeList) == kExtentBefore) {
    e->Next = FreeList;
    FreeList = e;
    return;
  }
  Extent* after = FreeList;
  while (after->Next != nullptr && CompareExtents(*e, *after->Next) != kExtentBefore)
    after = after->Next;
  e->Next = after->Next;
  after->Next = e;
}

void MergeFree() {
  Extent* p = FreeList;
  while (p != nullptr && p->Next != nullptr) {
    Extent* q = p->Next;
    if (p->Kind == q->Kind && p->Page == q->Page && p->Offset + p->Length == q->Offset) {
      p->Length = static_cast<std::uint16_t>(p->Length + q->Length);
      p->Next = q->Next;
      delete q;
    } else {
      p = q;
    }
  }
  // Wholly free expanded pages go back to the manager; swap-file pages stay to the end.
  Extent** link = &FreeList;
  while (*link != nullptr && (*link)->Kind == kEmsStorage) {
    Extent* e = *link;
    if (e->Offset == 1 && e->Length == kVPageSize) {
      *link = e->Next;
      EmsFree(e->Page);
      delete e;
    } else {
      link = &e->Next;
    }
  }
}

void AddFreePage() {
  const std::uint16_t emsFree = EmsFreePages();
  if (FreeList != nullptr && (FreeList->Kind == kEmsStorage || emsFree == 0)) return;
  auto piece = std::make_unique<Extent>();
  piece->Offset = 1;
  piece->Length = kVPageSize;
  piece->Page = 0;
  if (emsFree > 0) {
    piece->Kind = kEmsStorage;
    piece->Page = EmsAllocate(1);
  }
  if (piece->Page == 0 && FreeList == nullptr) {
    OpenSwapFile();
    piece->Kind = kSwapStorage;
    piece->Page = GrowSwapFile();
  }
  if (piece->Page == 0) return;
  piece->Next = FreeList;
  FreeList = piece.release();
}

void AddHandlePage() {
  if (HandlePageCount >= kMaxHandlePages) return;
  if (LargestFreeBlock() <= kHandlePageHeapReserve) return;
  HandleTable[HandlePageCount] = new HandlePage();
  ++HandlePageCount;
}

VArray NewHandle() {
  const int last = kHandlePageSlots * HandlePageCount;
  for (int n = NextHandle; n <= last; ++n) {
    if (!SlotOf(static_cast<VArray>(n))->InUse) {
      NextHandle = static_cast<std::uint16_t>(n + 1);
      return static_cast<VArray>(n);
    }
  }
  const int candidate = last + 1;
  NextHandle = static_cast<std::uint16_t>(candidate + 1);
  AddHandlePage();
  return kHandlePageSlots * HandlePageCount >= candidate ? static_cast<VArray>(candidate) : 0;
}

// A piece leaving a block gives back what it reserved. A piece of length 0 reserves nothing
// and is simply disposed.
void ReturnPiece(Extent* e) {
  e->Next = nullptr;
  e->Length = static_cast<std::uint16_t>(RoundUp16(e->Length));
  if (e->Length == 0) {
    delete e;
  } else {
    InsertFree(e);
  }
}

// Cuts the front of the first free piece for `piece`: at most `reserve` bytes. Returns the
// number of bytes reserved, or -1 when no free space can be had at all.
std::int64_t CutFromFreeList(Extent& piece, std::int64_t reserve) {
  AddFreePage();
  Extent* f = FreeList;
  if (f == nullptr) return -1;
  const std::int64_t taken = reserve < f->Length ? reserve : f->Length;
  piece.Kind = f->Kind;
  piece.Page = f->Page;
  piece.Offset = f->Offset;
  f->Offset = static_cast<std::uint16_t>(f->Offset + taken);
  f->Length = static_cast<std::uint16_t>(f->Length - taken);
  if (f->Length == 0) {
    FreeList = f->Next;
    delete f;
  }
  return taken;
}

// Puts a block back as it was before a growth that could not get its space.
void UndoGrowth(HandleSlot& slot, Extent* oldLast, std::uint16_t oldLength) {
  Extent* added = oldLast != nullptr ? oldLast->Next : slot.First;
  if (oldLast != nullptr) {
    oldLast->Next = nullptr;
    oldLast->Length = oldLength;
  } else {
    slot.First = nullptr;
  }
  while (added != nullptr) {
    Extent* next = added->Next;
    ReturnPiece(added);
    added = next;
  }
  MergeFree();
}

// Fills one chunk (reserve bytes, of which hold are the block's) with pieces appended after
// *tail. False when free space ran out; the pieces appended so far stay on the chain.
bool FillChunk(HandleSlot& slot, Extent*& tail, std::int64_t reserve, std::int64_t hold) {
  for (;;) {
    Extent* piece = new Extent;
    if (tail != nullptr) {
      tail->Next = piece;
    } else {
      slot.First = piece;
    }
    tail = piece;
    const std::int64_t taken = CutFromFreeList(*piece, reserve);
    if (taken < 0) return false;
    if (taken == reserve) {
      piece->Length = static_cast<std::uint16_t>(hold);
      return true;
    }
    piece->Length = static_cast<std::uint16_t>(taken);
    reserve -= taken;
    hold -= taken;
  }
}

// GrowVArray's work. False, with the block and its space as they were, when no page could be
// had for it.
bool TryGrow(HandleSlot& slot, std::int64_t n) {
  if (n < 0) n = 0;
  Extent* oldLast = LastPiece(slot.First);
  const std::uint16_t oldLength = oldLast != nullptr ? oldLast->Length : 0;
  if (oldLast != nullptr) {
    const std::int64_t slack = RoundUp16(oldLast->Length) - oldLast->Length;
    if (n <= slack) {
      oldLast->Length = static_cast<std::uint16_t>(oldLast->Length + n);
      return true;
    }
    if (slack > 0) {
      oldLast->Length = static_cast<std::uint16_t>(RoundUp16(oldLast->Length));
      n -= slack;
    }
  }
  std::int64_t r = RoundUp16Wide(n);
  Extent* tail = oldLast;
  bool lastChunk = false;
  while (!lastChunk) {
    std::int64_t reserve = r;
    std::int64_t hold = n;
    if (r > kVPageSize) {
      reserve = hold = kVPageSize;
      r -= kVPageSize;
      n -= kVPageSize;
    } else {
      lastChunk = true;
    }
    if (!FillChunk(slot, tail, reserve, hold)) {
      UndoGrowth(slot, oldLast, oldLength);
      return false;
    }
  }
  return true;
}

[[noreturn]] void NoVirtualSpace() {
  SwapSpaceExhausted();
}

void VirtualMemoryExit() {
  SetExitHandler(SavedExit);
  CloseSwapFile();
}

void ResetVirtualMemory() {
  for (auto& page : HandleTable) {
    if (page == nullptr) continue;
    for (HandleSlot& slot : *page) DisposeChain(slot.First);
    delete page;
    page = nullptr;
  }
  DisposeChain(FreeList);
  FreeList = nullptr;
  HandlePageCount = 0;
  NextHandle = 1;
  ResetSwapFile();
}

}  // namespace

void StartVirtualMemory() {
  ResetVirtualMemory();
  SavedExit = CurrentExitHandler();
  SetExitHandler(VirtualMemoryExit);
}

std::int32_t RoundUp16(std::int32_t n) {
  return static_cast<std::int32_t>(RoundUp16Wide(n));
}

ExtentOrder CompareExtents(const Extent& a, const Extent& b) {
  if (a.Kind != b.Kind) return a.Kind < b.Kind ? kExtentBefore : kExtentAfter;
  if (a.Page != b.Page) return a.Page < b.Page ? kExtentBefore : kExtentAfter;
  if (a.Offset != b.Offset) return a.Offset < b.Offset ? kExtentBefore : kExtentAfter;
  return kExtentSame;
}

Extent* VArrayChain(VArray h) {
  HandleSlot* slot = SlotOf(h);
  return slot != nullptr ? slot->First : nullptr;
}

Extent* FreeListHead() {
  return FreeList;
}

VArray AllocateVArray(std::int32_t size) {
  const VArray h = NewHandle();
  if (h == 0) return 0;
  HandleSlot& slot = *SlotOf(h);
  slot.InUse = true;
  if (TryGrow(slot, size)) return h;
  slot.InUse = false;
  if (h < NextHandle) NextHandle = h;
  return 0;
}

void GrowVArray(VArray h, std::int32_t bytes) {
  HandleSlot* slot = SlotOf(h);
  if (slot == nullptr) return;
  const bool created = !slot->InUse;
  slot->InUse = true;
  if (TryGrow(*slot, bytes)) return;
  if (created) slot->InUse = false;
  NoVirtualSpace();
}

void ShrinkVArray(VArray h, std::int32_t bytes) {
  HandleSlot* slot = SlotOf(h);
  if (slot == nullptr) return;
  std::int64_t n = bytes < 0 ? 0 : bytes;
  while (n != 0 && slot->First != nullptr) {
    Extent* before = nullptr;
    Extent* last = slot->First;
    while (last->Next != nullptr) {
      before = last;
      last = last->Next;
    }
    if (last->Length <= n) {
      n -= last->Length;
      if (before != nullptr) {
        before->Next = nullptr;
      } else {
        slot->First = nullptr;
      }
      ReturnPiece(last);
    } else {
      const std::int32_t oldReserved = RoundUp16(last->Length);
      last->Length = static_cast<std::uint16_t>(last->Length - n);
      const std::int32_t newReserved = RoundUp16(last->Length);
      if (oldReserved > newReserved) {
        auto* rest = new Extent;
        rest->Kind = last->Kind;
        rest->Page = last->Page;
        rest->Offset = static_cast<std::uint16_t>(last->Offset + newReserved);
        rest->Length = static_cast<std::uint16_t>(oldReserved - newReserved);
        InsertFree(rest);
      }
      n = 0;
    }
  }
  MergeFree();
}

void FreeVArray(VArray h) {
  HandleSlot* slot = SlotOf(h);
  if (slot == nullptr) return;
  Extent* e = slot->First;
  while (e != nullptr) {
    Extent* next = e->Next;
    ReturnPiece(e);
    e = next;
  }
  slot->First = nullptr;
  slot->InUse = false;
  if (h < NextHandle) NextHandle = h;
  MergeFree();
}

}  // namespace rostram
