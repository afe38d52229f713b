// Sets of sockets to wait on. One thread at a time uses a set and its iterators.
#ifndef QX_AGENT_TLI_HANDLE_SET_H
#define QX_AGENT_TLI_HANDLE_SET_H

#include <cstdint>
#include <memory>

#include "QxExport.h"

namespace qx {
struct HandleSetAccess;
namespace platform {
struct SocketList;
}
}  // namespace qx

// Flags that select the sets.
enum { QX_TLI_READ_SET = 1, QX_TLI_WRITE_SET = 2 };

// A read set and a write set of up to 32768 handles each. A set that is full, or for which there was no
// memory, drops further handles.
class QX_API CQxAgentTliHandleSet {
 public:
  CQxAgentTliHandleSet();
  CQxAgentTliHandleSet(const CQxAgentTliHandleSet& other);
  CQxAgentTliHandleSet& operator=(const CQxAgentTliHandleSet& other);
  ~CQxAgentTliHandleSet();

  // Set does not look for the handle first, and Clear removes its first occurrence only.
  void Set(unsigned int handle, int flags);
  void Clear(unsigned int handle, int flags);
  // With both flags, looks in the read set only.
  bool IsSet(unsigned int handle, int flags) const;
  void ClearAll();

  // The calls of Set less those of Clear, once for each set selected, whatever they achieved.
  int GetNumSet() const;
  // A wait needs no highest handle and no preparation: the first is always 0, the second does nothing.
  int GetMaxSet(int flags) const;
  void Sync();

 private:
  friend struct qx::HandleSetAccess;

  std::int32_t count_ = 0;
  std::unique_ptr<qx::platform::SocketList> readSet_;
  std::unique_ptr<qx::platform::SocketList> writeSet_;
};

// Walks one of the two sets, the read set if both are selected.
class QX_API CQxAgentTliHandleSetIterator {
 public:
  CQxAgentTliHandleSetIterator(CQxAgentTliHandleSet& set, int flags);

  void Reset(int flags);
  // All bits set after the last handle.
  unsigned int Next();

 private:
  CQxAgentTliHandleSet& set_;
  std::int32_t flags_ = 0;
  std::uint32_t next_ = 0;
  const qx::platform::SocketList* chosen_ = nullptr;
};

#endif
