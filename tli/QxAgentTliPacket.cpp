/*
 * Lays out a packet in a buffer: a fixed header, then attributes one after another. A packet for
 * writing reserves the header at once, takes attributes through SetReqAttr or SetRespAttr, and
 * gets its real header last from SetHdr, which needs the final length and count. A packet for
 * reading wraps received bytes; GetHdr with consume moves past the header, and the attribute
 * getters follow in the order of writing. The buffer's direction and a version other than 0 decide
 * whether the attribute calls work.
 */
#include "QxAgentTliPacket.h"

#include <array>
#include <cstring>

#include "base/Bytes.h"

namespace {

using Type = QxAgentTliPacketType;
using HeaderBytes = std::array<std::uint8_t, CQxAgentTliPacket::kHeaderSize>;

// Fills the one-byte type up to 4 bytes, so the 32-bit fields start at offsets 4, 8 and 12.
constexpr std::size_t kTypePaddingSize = 3;
constexpr std::int32_t kNameSize = sizeof(QxAgentTli_RespAttr_s::name);
constexpr std::int32_t kResponseAttributeAllowance = 84;

// Values of the raw Serialize's last argument.
constexpr int kAtCursor = 0;
// Lets SetHdr fill in the header after attributes have been written, and GetHdr look at it without
// consuming it.
constexpr int kAtStart = 1;

// The array has the header's full size, so the defaults of 0 do not come into play. The reserved
// part is copied as raw bytes.
QxAgentTli_Hdr_s ParseHeader(const HeaderBytes& bytes) {
  qx::ByteReader reader(bytes);
  QxAgentTli_Hdr_s header{};
  header.type = reader.ReadU8().value_or(0);
  reader.Skip(kTypePaddingSize);
  for (std::int32_t* field : {&header.version, &header.totalLength, &header.attributeCount}) {
    *field = static_cast<std::int32_t>(reader.ReadU32().value_or(0));
  }
  std::memcpy(&header.reserved, reader.Rest().data(), sizeof header.reserved);
  return header;
}

// Writes or reads, as the buffer's direction says.
bool SerializeResponseAttribute(CQxSerializable& buffer, QxAgentTli_RespAttr_s& attr) {
  // One function serves both directions, so the field order cannot drift apart between writer and
  // reader. The chain stops at the first field that fails.
  return buffer.Serialize(attr.id) && buffer.Serialize(attr.word1) && buffer.Serialize(attr.word2) &&
         buffer.Serialize(kNameSize, attr.name, buffer.GetDirection(), kAtCursor) &&
         buffer.Serialize(attr.length, attr.value, false);
}

constexpr char kUnknownName[] = "Unknown";

// There is no default case, so a compiler that checks enum switches can point out a new
// enumerator. A byte that matches no enumerator falls through to the unknown name.
const char* NameOf(Type type) {
  switch (type) {
    case Type::Login: return "Login";
    case Type::Logout: return "Logout";
    case Type::IsProtected: return "IsProtected";
    case Type::Authorize: return "Authorize";
    case Type::Audit: return "Audit";
    case Type::UpdateAttributes: return "UpdateAttributes";
    case Type::DoManagement: return "DoManagement";
    case Type::IsProtectedEx: return "IsProtectedEx";
    case Type::AuthorizeEx: return "AuthorizeEx";
    case Type::GetConfig: return "GetConfig";
    case Type::IsAuthenticatedV3: return "IsAuthenticatedV3";
    case Type::IsProtectedV3: return "IsProtectedV3";
    case Type::IsOkV3: return "IsOkV3";
    case Type::DoAccountingV3: return "DoAccountingV3";
    case Type::DoManagementV3: return "DoManagementV3";
    case Type::Transact: return "Transact";
    case Type::GetSessionVariables: return "GetSessionVariables";
    case Type::SetSessionVariables: return "SetSessionVariables";
    case Type::DelSessionVariables: return "DelSessionVariables";
    case Type::BufferLimit: return "BufferLimit";
    case Type::GetExpiryTableVariables: return "GetExpiryTableVariables";
    case Type::SetExpiryTableVariables: return "SetExpiryTableVariables";
    case Type::DelExpiryTableVariables: return "DelExpiryTableVariables";
    case Type::Tunnel:
    case Type::Validate: break;  // these two have no name
  }
  return kUnknownName;
}

}  // namespace

CQxAgentTliPacket::CQxAgentTliPacket(int version)
    : CQxTliBuffer(ImplementationMaxSize(), kMinimumBlockSize), version_(version) {
  ReserveHeader();
}

CQxAgentTliPacket::CQxAgentTliPacket(void* buffer, std::int32_t size, int version)
    : CQxTliBuffer(buffer, size), version_(version) {
  ReserveHeader();
}

// Reserves no header, since writing zeros would destroy the received one.
CQxAgentTliPacket::CQxAgentTliPacket(void* buffer, std::int32_t size, std::int32_t dataLength, int version)
    : CQxTliBuffer(buffer, size), version_(version) {
  SetDirection(Read);
  SetDataLength(dataLength);
}

CQxAgentTliPacket::~CQxAgentTliPacket() = default;

// Zeros hold the header's place so that the first attribute lands behind it. A buffer too small
// for a header is left untouched.
void CQxAgentTliPacket::ReserveHeader() {
  HeaderBytes zeros{};
  if (CQxAgentTliPacket::IsValid()) Serialize(kHeaderSize, zeros.data(), Write, kAtCursor);
}

// Also asks for room for a header, which the header functions depend on.
bool CQxAgentTliPacket::IsValid() const { return CQxTliBuffer::IsValid() && GetBufferSize() >= kHeaderSize; }

bool CQxAgentTliPacket::IsOpenFor(int direction) const {
  return version_ != 0 && GetDirection() == direction;
}

// Call it after the last attribute, as it records the length and count of that moment. Right after
// ResetRespAttrs these are kHeaderSize and 0. The reserved part goes out as zeros.
int CQxAgentTliPacket::SetHdr(std::int32_t versionField, int type) {
  if (!IsValid() || version_ == 0) return 0;
  HeaderBytes bytes{};
  qx::ByteWriter(bytes)
      .WriteU8(static_cast<std::uint8_t>(type))
      .WriteZeros(kTypePaddingSize)
      .WriteU32(versionField)
      .WriteU32(GetDataLength())
      .WriteU32(attributeCount_);
  return Serialize(kHeaderSize, bytes.data(), Write, kAtStart);
}

// On failure hdr keeps its old contents. The count in the header is not taken over into
// attributeCount_; that is up to the caller, through SetAttributeCount.
int CQxAgentTliPacket::GetHdr(QxAgentTli_Hdr_s& hdr, bool consume) {
  if (!IsValid() || version_ == 0) return 0;
  HeaderBytes bytes{};
  if (!Serialize(kHeaderSize, bytes.data(), Read, consume ? kAtCursor : kAtStart)) return 0;
  hdr = ParseHeader(bytes);
  return 1;
}

int CQxAgentTliPacket::SetReqAttr(std::int32_t id, const void* value, std::int32_t length) {
  if (!IsOpenFor(Write) || !Serialize(id) || !Serialize(length, value, false)) return 0;
  // Counted only once both the id and the value are in, so the header does not announce an
  // attribute that failed.
  ++attributeCount_;
  return 1;
}

int CQxAgentTliPacket::GetReqAttr(QxAgentTli_ReqAttr_s& attr) {
  return IsOpenFor(Read) && Serialize(attr.id) && Serialize(attr.length, attr.value, false);
}

int CQxAgentTliPacket::SetRespAttr(QxAgentTli_RespAttr_s& attr) {
  if (!IsOpenFor(Write) || !SerializeResponseAttribute(*this, attr)) return 0;
  ++attributeCount_;
  return 1;
}

int CQxAgentTliPacket::GetRespAttr(QxAgentTli_RespAttr_s& attr) {
  if (GetDirection() != Read) return 0;
  // Cleared before reading, so that a read that stops halfway leaves zeros and not values of the
  // attribute before. In the wrong direction attr is not touched.
  attr = {};
  return version_ != 0 && SerializeResponseAttribute(*this, attr);
}

// Drops the attributes but keeps the header's place, so the next one is written right behind it.
// Request attributes share the count and are dropped too.
int CQxAgentTliPacket::ResetRespAttrs() {
  if (GetDirection() != Write) return 0;
  attributeCount_ = 0;
  SetDataLength(kHeaderSize);
  return 1;
}

bool CQxAgentTliPacket::Reset() {
  if (!IsValid()) return false;
  if (GetDirection() == Write) {
    ResetRespAttrs();
  } else {
    // Goes back to before the header, so the header has to be consumed again ahead of the
    // attributes.
    SetDataPosition(0);
  }
  return true;
}

// Holds back an allowance for one more response attribute: 4096 bytes with 1000 used give 4096 -
// 1000 - 84 = 3012. With fewer than 84 bytes free the result is negative, so callers should
// compare and not just test for 0.
int CQxAgentTliPacket::GetAvailableBufferLength() const {
  return GetDirection() == Write ? GetBufferSize() - GetDataLength() - kResponseAttributeAllowance : 0;
}

void CQxAgentTliPacket::SetAttributeCount(std::int32_t count) { attributeCount_ = count; }
std::int32_t CQxAgentTliPacket::GetAttributeCount() const { return attributeCount_; }

const char* CQxAgentTliPacket::GetName() const {
  // The type is the packet's first byte. In a packet being written it is 0 until SetHdr has run.
  return GetBufferSize() > 0 ? NameOf(Type{*GetBuffer()}) : kUnknownName;
}
