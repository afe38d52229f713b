/*
 * Keeps socket handles in two lists of fixed capacity, one for reading and one for writing, with
 * one count for both. Flags say which list a call means, and HandleSetAccess::Choose turns them
 * into a list. A list that could not be allocated is null and behaves as empty. The iterator walks
 * one list by index and holds no copy, so the set must outlive it.
 */
#include "QxAgentTliHandleSet.h"

#include <algorithm>
#include <new>
#include <span>

#include "tli/HandleSetAccess.h"
#include "tli/SaturatedSum.h"

namespace {

using qx::HandleSetAccess;
using qx::platform::SocketList;

constexpr int kSets[] = {QX_TLI_READ_SET, QX_TLI_WRITE_SET};

// Each of these takes a missing list as one that is empty and has no room.

std::span<std::uintptr_t> HandlesOf(SocketList* list) {
  if (!list) return {};
  return {list->handles, list->count};
}

// A full list drops the handle without notice. Duplicates are not looked for, so setting a handle
// twice stores it twice.
void Append(SocketList* list, std::uintptr_t handle) {
  if (list && list->count < SocketList::kCapacity) list->handles[list->count++] = handle;
}

// Takes out one occurrence and closes the gap in order: removing 5 from 5, 7, 5 leaves 7, 5, and
// IsSet still finds 5.
void RemoveFirst(SocketList* list, std::uintptr_t handle) {
  const auto handles = HandlesOf(list);
  const auto found = std::ranges::find(handles, handle);
  if (found == handles.end()) return;
  std::copy(found + 1, handles.end(), found);
  --list->count;
}

}  // namespace

CQxAgentTliHandleSet::CQxAgentTliHandleSet()
    : readSet_(new (std::nothrow) SocketList), writeSet_(new (std::nothrow) SocketList) {}

// Delegates first so that the copy has lists of its own for the assignment to fill.
CQxAgentTliHandleSet::CQxAgentTliHandleSet(const CQxAgentTliHandleSet& other) : CQxAgentTliHandleSet() {
  *this = other;
}

CQxAgentTliHandleSet& CQxAgentTliHandleSet::operator=(const CQxAgentTliHandleSet& other) {
  // Needed because ClearAll would empty the source as well.
  if (this == &other) return *this;
  ClearAll();
  for (const int set : kSets) {
    SocketList* const list = HandleSetAccess::Choose(*this, set);
    for (const std::uintptr_t handle : HandlesOf(HandleSetAccess::Choose(other, set))) Append(list, handle);
  }
  count_ = other.count_;
  return *this;
}

CQxAgentTliHandleSet::~CQxAgentTliHandleSet() = default;

// With both bits given, the handle goes into both lists and count_ rises by 2.
void CQxAgentTliHandleSet::Set(unsigned int handle, int flags) {
  for (const int set : kSets) {
    if ((flags & set) == 0) continue;
    Append(HandleSetAccess::Choose(*this, set), handle);
    count_ = qx::SaturatedSum(count_, 1);
  }
}

void CQxAgentTliHandleSet::Clear(unsigned int handle, int flags) {
  for (const int set : kSets) {
    if ((flags & set) == 0) continue;
    RemoveFirst(HandleSetAccess::Choose(*this, set), handle);
    count_ = qx::SaturatedSum(count_, -1);
  }
}

// The flags go to Choose as a whole here, not bit by bit as in Set and Clear.
bool CQxAgentTliHandleSet::IsSet(unsigned int handle, int flags) const {
  const auto handles = HandlesOf(HandleSetAccess::Choose(*this, flags));
  return std::ranges::find(handles, handle) != handles.end();
}

// The old handles stay in the arrays, but a count of 0 puts them out of reach.
void CQxAgentTliHandleSet::ClearAll() {
  if (readSet_) readSet_->count = 0;
  if (writeSet_) writeSet_->count = 0;
  count_ = 0;
}

int CQxAgentTliHandleSet::GetNumSet() const { return count_; }
int CQxAgentTliHandleSet::GetMaxSet(int /*flags*/) const { return 0; }
void CQxAgentTliHandleSet::Sync() {}

CQxAgentTliHandleSetIterator::CQxAgentTliHandleSetIterator(CQxAgentTliHandleSet& set, int flags) : set_(set) {
  Reset(flags);
}

// Starts again at the first handle, and may switch to the other list.
void CQxAgentTliHandleSetIterator::Reset(int flags) {
  flags_ = flags;
  next_ = 0;
  chosen_ = HandleSetAccess::Choose(set_, flags_);
}

// Gives kNoSocket at the end of the list and for a missing list, and goes on doing so until Reset.
// The count is read afresh on each call, so handles appended meanwhile are still visited.
unsigned int CQxAgentTliHandleSetIterator::Next() {
  if (!chosen_ || next_ >= chosen_->count) return qx::platform::kNoSocket;
  return static_cast<unsigned int>(chosen_->handles[next_++]);
}
