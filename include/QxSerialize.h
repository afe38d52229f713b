// The byte buffer beneath every TLI message.
#ifndef QX_SERIALIZE_H
#define QX_SERIALIZE_H

#include <cstdint>

#include "QxExport.h"

// A buffer of fixed size that is either being written or being read. Writes append at the data length, reads
// take from the data position, and numbers are big-endian. One thread at a time uses a buffer.
//
// Memory that the buffer allocated is wiped, as far as it ever held data, before it is released. Attached
// memory stays the caller's and is left as it is.
class QX_API CQxSerializable {
 public:
  // Directions. Any value but Write reads.
  enum { Write = 0, Read = 1 };

  // Allocates `size` bytes; when that fails there is no buffer.
  explicit CQxSerializable(std::int32_t size);
  // Attaches the caller's memory for writing.
  CQxSerializable(void* buffer, std::int32_t size);
  CQxSerializable(const CQxSerializable&) = delete;
  CQxSerializable& operator=(const CQxSerializable&) = delete;
  virtual ~CQxSerializable();

  virtual bool IsValid() const;
  virtual bool IsLocalBuffer() const;

  int GetDirection() const;
  std::int32_t GetDataLength() const;
  std::int32_t GetDataPosition() const;
  unsigned char* GetBuffer() const;
  std::int32_t GetBufferSize() const;

  // A change to Write empties the buffer; any other change rewinds it.
  void SetDirection(int direction);
  // Both are kept within the buffer's size.
  void SetDataLength(std::int32_t length);
  void SetDataPosition(std::int32_t position);
  // Zeroes the whole buffer and leaves it empty, for writing.
  void Reset();

  // Each Serialize returns 1, or returns 0 and changes nothing. The trailing bool has no effect. A value that
  // is read is not copied: it points into the buffer.
  int Serialize(char& value);
  int Serialize(short& value);
  int Serialize(std::int32_t& value);
  // A 4-byte length and the bytes. This form cannot read: it fails in direction Read, and steps over the
  // value in any other reading direction.
  int Serialize(std::int32_t length, const void* value, bool);
  int Serialize(std::int32_t& length, void*& value, bool);
  // A tag byte, a byte with the length of the whole item, and the value, which is cut to 253 bytes.
  int Serialize(std::int32_t& tag, std::int32_t& length, void*& value, bool);
  // Plain bytes, in the direction given here. With `atStart` they are copied to or from the start of the
  // buffer, and no cursor moves.
  int Serialize(std::int32_t count, void* data, int direction, int atStart);

 protected:
  virtual bool CanFit(std::int32_t count);
  virtual bool CanGet(std::int32_t count);

  // Releases a buffer that the constructor allocated, and attaches the caller's.
  void AttachNewBuffer(void* buffer, std::int32_t size, bool keepCursors);

 private:
  friend class CQxTliBuffer;

  template <typename Number>
  int SerializeNumber(Number& value);
  int WriteBlob(std::int32_t length, const void* value);
  int ReadBlob(std::int32_t& length, void*& value);
  void ReleaseOwnedBuffer();

  int ownsBuffer_ = 0;
  std::int32_t direction_ = Write;
  std::int32_t position_ = 0;
  std::int32_t length_ = 0;
  std::int32_t size_ = 0;
  std::int32_t used_ = 0;  // the most that the buffer has ever held, and so all that needs wiping
  unsigned char* buffer_ = nullptr;
};

#endif
