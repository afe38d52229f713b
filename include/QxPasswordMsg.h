// Password-services messages: numbered fields behind a header and an MD5 digest, carried as base64 text. The
// digest shows damage; it neither hides a message nor proves who wrote it.
//
// An object serves one thread at a time, never throws, and wipes its message when it lets go of it. A copy
// has a message of its own, or none when there was no memory for it. An int result is 1 for success, else 0.
#ifndef QX_PASSWORD_MSG_H
#define QX_PASSWORD_MSG_H

#include <cstddef>

#include "QxExport.h"

// A message may carry any other kind or field as well.
enum QxPasswordMsg_Message_t : unsigned int { QX_PASSWORD_MSG_CHANGE = 1 };

enum QxPasswordMsg_Field_t : unsigned int {
  QX_PASSWORD_FIELD_CURRENT_PASSWORD = 3,
  QX_PASSWORD_FIELD_NEW_PASSWORD = 4,
  QX_PASSWORD_FIELD_ADDITIONAL_TEXT = 6
};

// A buffer of this size takes the text of any message that a writer has accepted, with its NUL.
enum { QX_MAX_PASSWORD_MSG_TEXT_SIZE = 1365 };

class QX_API CQxPasswordMsgWriter {
 public:
  CQxPasswordMsgWriter();
  CQxPasswordMsgWriter(const CQxPasswordMsgWriter& other);
  CQxPasswordMsgWriter& operator=(const CQxPasswordMsgWriter& other);
  virtual ~CQxPasswordMsgWriter();

  // Begins a new message. Before that, and when there is no memory for one, the other operations fail.
  void Start(const QxPasswordMsg_Message_t& kind);
  // A field that would make the message longer than 1023 bytes is refused, and changes nothing.
  int AddParm(const QxPasswordMsg_Field_t& field, const unsigned int& value);
  int AddParm(const QxPasswordMsg_Field_t& field, const char* text);
  // Writes the message's text and a NUL.
  int WriteMessage(char* out, unsigned int outSize);

 private:
  int AddField(QxPasswordMsg_Field_t field, const void* value, std::size_t size);

  unsigned char* buffer_ = nullptr;
  unsigned int length_ = 0;  // with the header
  unsigned int fieldCount_ = 0;
  QxPasswordMsg_Message_t kind_{};
};

class QX_API CQxPasswordMsgReader {
 public:
  CQxPasswordMsgReader();
  CQxPasswordMsgReader(const CQxPasswordMsgReader& other);
  CQxPasswordMsgReader& operator=(const CQxPasswordMsgReader& other);
  virtual ~CQxPasswordMsgReader();

  // Drops the message held, and takes the one in `text` if it is whole and of a known version.
  int SetMsg(const char* text);

  // The first field with that id. Its bytes are copied without a NUL, if they all fit.
  int GetArg(QxPasswordMsg_Field_t field, char* buffer, unsigned int size);
  // The same for a field of four bytes.
  int GetArg(QxPasswordMsg_Field_t field, unsigned int& value);

  // 0 while no message is held.
  unsigned int GetVersion();
  unsigned int GetNumArgs();
  QxPasswordMsg_Message_t GetMessageID();

 private:
  const unsigned char* FindField(QxPasswordMsg_Field_t field, unsigned int& length);
  int ValidateMsg();
  int ParseMsg();
  bool Hold(const unsigned char* bytes, unsigned int size);
  void Drop();

  unsigned char* buffer_ = nullptr;
  unsigned int bufferSize_ = 0;
  unsigned int version_ = 0;
  unsigned int fieldCount_ = 0;
  QxPasswordMsg_Message_t kind_{};
  unsigned int length_ = 0;  // as the header gives it; bytes beyond that are ignored
};

#endif
