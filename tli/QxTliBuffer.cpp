#include "QxTliBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Secret.h"
#include "tli/QxTliLog.h"
#include "tli/SaturatedSum.h"

namespace {

constexpr std::int32_t kImplementationMaxSize = 0x7D000000;

}  // namespace

CQxTliBuffer::CQxTliBuffer() : CQxTliBuffer(kImplementationMaxSize) {}

CQxTliBuffer::CQxTliBuffer(std::int32_t maxAllowed) : CQxTliBuffer(nullptr, 0) {
  SetMaxAllowedSize(maxAllowed);
}

CQxTliBuffer::CQxTliBuffer(std::int32_t maxAllowed, std::int32_t initialSize) : CQxTliBuffer(maxAllowed) {
  SetSize(std::max<std::int32_t>(initialSize, kMinimumBlockSize), NoInit);
}

CQxTliBuffer::CQxTliBuffer(void* buffer, std::int32_t size)
    : CQxSerializable(buffer, size), maxAllowed_(kImplementationMaxSize) {}

CQxTliBuffer::~CQxTliBuffer() { ReleaseBlock(); }

bool CQxTliBuffer::IsValid() const { return buffer_ && !(localBuffer_ && ownsBuffer_); }
bool CQxTliBuffer::IsLocalBuffer() const { return localBuffer_; }

std::int32_t CQxTliBuffer::ImplementationMaxSize() { return kImplementationMaxSize; }
std::int32_t CQxTliBuffer::GetMaxAllowedSize() const { return maxAllowed_; }

void CQxTliBuffer::SetMaxAllowedSize(std::int32_t size) {
  maxAllowed_ = std::clamp(size, 0, kImplementationMaxSize);
}

bool CQxTliBuffer::SetSize(std::int32_t size, Treatment treatment) {
  if (size > maxAllowed_) {
    QX_TLI_LOG("Request size too large: %d", size);
    return false;
  }
  if (size < 1) return FreeBuffer();
  size = std::max<std::int32_t>(size, kMinimumBlockSize);
  if (treatment == KeepData && size < length_) return true;

  const std::int32_t blockSize = kHiddenSize + size;
  auto* const block = new (std::nothrow) unsigned char[blockSize];
  if (!block) {
    QX_TLI_LOG("Failed to allocate %d bytes", blockSize);
    return false;
  }
  unsigned char* const data = block + kHiddenSize;
  if (treatment == KeepData && buffer_) {
    const std::int32_t hidden = localBuffer_ ? kHiddenSize : 0;
    std::memcpy(data - hidden, buffer_ - hidden, hidden + length_);
  } else if (treatment == ZeroData) {
    std::memset(block, 0, blockSize);
  }

  ReplaceBuffer(data, size, true);
  localBuffer_ = true;
  return true;
}

void CQxTliBuffer::ZeroFill() { qx::Wipe(buffer_, size_); }

bool CQxTliBuffer::CanFit(std::int32_t count) {
  const std::int32_t wanted = qx::SaturatedSum(length_, count);
  if (count >= 0 && count <= size_ - length_) return true;
  if (count < 0 || wanted > maxAllowed_) {
    QX_TLI_LOG("CanFit failed: max = %d, wanted = %d", maxAllowed_, wanted);
    return false;
  }
  return SetSize(std::clamp(qx::SaturatedSum(length_, length_), wanted, maxAllowed_), KeepData);
}

bool CQxTliBuffer::ReplaceBuffer(void* buffer, std::int32_t size, bool keepCursors) {
  ReleaseBlock();
  AttachNewBuffer(buffer, size, keepCursors);
  return true;
}

bool CQxTliBuffer::FreeBuffer() { return ReplaceBuffer(nullptr, 0, false); }

void CQxTliBuffer::ReleaseBlock() {
  if (!localBuffer_) return;
  qx::Wipe(buffer_, used_);
  delete[](buffer_ - kHiddenSize);
  localBuffer_ = false;
}
