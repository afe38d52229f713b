// The growing buffer in which frames are sent and received.
#ifndef QX_TLI_BUFFER_H
#define QX_TLI_BUFFER_H

#include <cstdint>

#include "QxExport.h"
#include "QxSerialize.h"

// Grows on demand, up to its maximum allowed size. A block of its own (IsLocalBuffer) has kHiddenSize more
// bytes in front of the data, so that a frame's length and body can leave in one write. Growing moves the
// data, also out of attached memory, and ends the life of all pointers into it.
class QX_API CQxTliBuffer : public CQxSerializable {
 public:
  // What SetSize does about the contents.
  enum Treatment { KeepData = 0, ZeroData = 1, NoInit = 2 };

  enum : std::int32_t { kHiddenSize = 4, kMinimumBlockSize = 32784 };

  // The first two start without a block.
  CQxTliBuffer();
  explicit CQxTliBuffer(std::int32_t maxAllowed);
  CQxTliBuffer(std::int32_t maxAllowed, std::int32_t initialSize);
  CQxTliBuffer(void* buffer, std::int32_t size);
  ~CQxTliBuffer() override;

  bool IsValid() const override;
  bool IsLocalBuffer() const override;

  static std::int32_t ImplementationMaxSize();
  std::int32_t GetMaxAllowedSize() const;
  // Limits later growth only.
  void SetMaxAllowedSize(std::int32_t size);

  // Moves to a new block of at least kMinimumBlockSize bytes, or to none for a size below 1. KeepData never
  // shrinks a block below its data. After false nothing has changed.
  bool SetSize(std::int32_t size, Treatment treatment);
  void ZeroFill();

 protected:
  bool CanFit(std::int32_t count) override;

  bool ReplaceBuffer(void* buffer, std::int32_t size, bool keepCursors);
  bool FreeBuffer();

 private:
  void ReleaseBlock();

  std::int32_t maxAllowed_;
  bool localBuffer_ = false;
};

#endif
