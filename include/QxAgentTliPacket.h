// One TLI message, before encryption: a request to a policy server or its reply. Numbers are big-endian.
//
//   header              type (1), zeros (3), version (4), total length (4), attribute count (4), zeros (4)
//   request attribute   id (4), length (4), value
//   response attribute  id (4), word1 (4), word2 (4), name (64), length (4), value
#ifndef QX_AGENT_TLI_PACKET_H
#define QX_AGENT_TLI_PACKET_H

#include <cstdint>

#include "QxExport.h"
#include "QxTliBuffer.h"

// The type byte of a request.
enum class QxAgentTliPacketType : std::uint8_t {
  Login = 1,
  Logout = 2,
  IsProtected = 3,
  Authorize = 4,
  Audit = 5,
  UpdateAttributes = 6,
  DoManagement = 7,
  Tunnel = 8,
  IsProtectedEx = 9,
  AuthorizeEx = 10,
  Validate = 11,
  GetConfig = 12,
  IsAuthenticatedV3 = 131,
  IsProtectedV3 = 132,
  IsOkV3 = 133,
  DoAccountingV3 = 134,
  DoManagementV3 = 135,
  Transact = 136,  // followed by a length and the bytes, not by the rest of a header
  GetSessionVariables = 137,
  SetSessionVariables = 138,
  DelSessionVariables = 139,
  BufferLimit = 140,
  GetExpiryTableVariables = 141,
  SetExpiryTableVariables = 142,
  DelExpiryTableVariables = 143,
};

// The type byte of a reply.
enum class QxAgentTliReplyType : std::uint8_t {
  Accept = 2,
  Reject = 3,
  LoginPending = 4,  // to a login or a validation
  Deferred = 5,      // to an authorization or a variable request
};

struct QxAgentTli_Hdr_s {
  std::uint8_t type;
  std::int32_t version;
  std::int32_t totalLength;
  std::int32_t attributeCount;
  std::int32_t reserved;  // in the byte order of the wire
};

// A value that was read points into the packet, until that is filled again or destroyed.
struct QxAgentTli_ReqAttr_s {
  std::int32_t id;
  std::int32_t length;
  void* value;
};

struct QxAgentTli_RespAttr_s {
  std::int32_t id;
  std::int32_t word1;
  std::int32_t word2;
  std::int32_t length;
  char name[64];  // as it came: it need not hold a NUL
  void* value;
};

// Append the attributes, then stamp the header; read the header, then the attributes. The int results are 1
// for success and 0 for failure. A failure part of the way through an attribute leaves the packet there, so
// abandon it. With a protocol version of 0 no header or attribute can be written or read.
class QX_API CQxAgentTliPacket : public CQxTliBuffer {
 public:
  enum : std::int32_t { kProtocolVersion = 0x500, kHeaderSize = 20 };

  // An empty message to write, in a block of its own or in the caller's memory. Without room for the header
  // the packet is not valid.
  explicit CQxAgentTliPacket(int version = kProtocolVersion);
  CQxAgentTliPacket(void* buffer, std::int32_t size, int version);
  // A received message to read.
  CQxAgentTliPacket(void* buffer, std::int32_t size, std::int32_t dataLength, int version);
  ~CQxAgentTliPacket() override;

  bool IsValid() const override;

  // Writes the header with the length and the attribute count as they are now.
  int SetHdr(std::int32_t versionField, int type);
  int SetHdr(std::int32_t versionField, QxAgentTliPacketType type) {
    return SetHdr(versionField, static_cast<int>(type));
  }
  // With `consume`, reads at the data position and moves on; without, looks at the start of the buffer.
  int GetHdr(QxAgentTli_Hdr_s& hdr, bool consume);

  int SetReqAttr(std::int32_t id, const void* value, std::int32_t length);
  int GetReqAttr(QxAgentTli_ReqAttr_s& attr);
  int SetRespAttr(QxAgentTli_RespAttr_s& attr);
  int GetRespAttr(QxAgentTli_RespAttr_s& attr);

  // Drops the attributes written so far.
  int ResetRespAttrs();
  // The same when writing; rewinds when reading.
  bool Reset();

  // How long a value of one more response attribute surely fits without growing. It can be negative.
  int GetAvailableBufferLength() const;
  void SetAttributeCount(std::int32_t count);
  std::int32_t GetAttributeCount() const;
  // Of the request type in the first byte, or "Unknown".
  const char* GetName() const;

 private:
  void ReserveHeader();
  bool IsOpenFor(int direction) const;

  std::int32_t attributeCount_ = 0;
  std::int32_t version_;
};

#endif
