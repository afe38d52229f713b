// The input is tried as the text of a password message, as a message that lacks only its digest, and as two
// lines with a current and a new password.
#include <string>

#include "QxPasswordMsg.h"
#include "agentapi/PasswordMsgFormat.h"
#include "base/Text.h"
#include "crypto/Base64.h"
#include "tests/fuzz/Fuzz.h"

namespace qx::test {
namespace {

// The length field comes after the digest and two 32-bit words: 16 + 8 = 24.
constexpr std::size_t kLengthOffset = kMd5Size + 2 * sizeof(std::uint32_t);
constexpr std::size_t kFieldRoom = 32;

void Read(const char* text) {
  CQxPasswordMsgReader first;
  const bool held = first.SetMsg(text);
  // The checks go through a copy, so the copy must carry over all that they look at. After a
  // refused message it must read as empty: version, count and id are zero, and no field is found.
  CQxPasswordMsgReader reader(first);
  Check(held || (reader.GetVersion() == 0 && reader.GetNumArgs() == 0 && reader.GetMessageID() == 0));
  for (const auto field : {QX_PASSWORD_FIELD_CURRENT_PASSWORD, QX_PASSWORD_FIELD_NEW_PASSWORD}) {
    char value[kFieldRoom];
    unsigned int number = 0;
    const bool fits = reader.GetArg(field, value, sizeof value);
    Check(held || !fits);
    // A number is the first four bytes of the same value that the text form returns. So whenever
    // the number can be had, the text must have fitted as well.
    if (reader.GetArg(field, number)) {
      Check(fits && ByteReader(AsBytes(value, sizeof value)).ReadU32() == number);
    }
  }
}

SecretString WithDigest(ByteSpan rest) {
  Bytes message(kMd5Size + rest.size());
  ByteWriter(message).WriteZeros(kMd5Size).Write(rest);
  ByteReader header(message);
  const std::size_t length = header.Skip(kLengthOffset) ? header.ReadU32().value_or(0) : 0;
  // The length in the message may be anything, so it is brought between 16 and the message's size.
  // For 20 bytes of input the message has 36: a length of 1000 covers 36 bytes, and a length of 0,
  // or none at all, covers 16. The digest is taken while its own place still holds zeros.
  const ByteSpan covered = ByteSpan(message).first(std::clamp(length, kMd5Size, message.size()));
  ByteWriter(message).Write(passwordmsg::DigestOf(covered));
  return Base64Encode(message);
}

bool Holds(CQxPasswordMsgReader& reader, QxPasswordMsg_Field_t field, const std::string& expected) {
  // The room given is exactly the value's length, with none for a terminator, and GetArg has to
  // manage with that.
  std::string value(expected.size(), '\0');
  return reader.GetArg(field, value.data(), static_cast<unsigned int>(value.size())) && value == expected;
}

void WriteAndRead(std::string_view lines) {
  const std::string current(TakeUntil(lines, '\n'));
  const std::string next(lines);
  CQxPasswordMsgWriter writer;
  writer.Start(QX_PASSWORD_MSG_CHANGE);
  const bool hasCurrent = writer.AddParm(QX_PASSWORD_FIELD_CURRENT_PASSWORD, current.c_str());
  const bool hasNext = writer.AddParm(QX_PASSWORD_FIELD_NEW_PASSWORD, next.c_str());

  char text[QX_MAX_PASSWORD_MSG_TEXT_SIZE];
  CQxPasswordMsgReader reader;
  // The message must be written and read back even if both passwords were refused. A refused one
  // must then not be found.
  Check(writer.WriteMessage(text, sizeof text) && reader.SetMsg(text));
  Check(Holds(reader, QX_PASSWORD_FIELD_CURRENT_PASSWORD, current) == hasCurrent);
  Check(Holds(reader, QX_PASSWORD_FIELD_NEW_PASSWORD, next) == hasNext);
}

}  // namespace

void Fuzz(ByteSpan input) {
  Read(std::string(AsText(input)).c_str());
  Read(WithDigest(input).c_str());
  // AddParm takes C strings and would stop at a NUL, while Holds compares whole strings. Cutting
  // the input at its first NUL keeps the two alike.
  WriteAndRead(UpToNul(AsText(input)));
}

}  // namespace qx::test
