// What each call takes from a reply's attributes. None of these needs a handle or a server.
//
// All return false for a reply that cannot be read: it lacks an attribute that its header counts, or holds a
// number shorter than four bytes. Fields filled before that keep their values. A text is cut to its field,
// and a field that comes twice holds the later value. `rest` receives every attribute that has no field.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "QxAgentAPI.h"
#include "agentapi/AttributeArray.h"
#include "agentapi/ReplyMessage.h"
#include "base/Bytes.h"

namespace qx {

struct AuthorizationTexts {
  std::unique_ptr<char[]> first;
  std::unique_ptr<char[]> second;
};

// `realm` must have been zeroed.
bool ReadRealm(const ReplyMessage& reply, QxRealmContext& realm);
bool ReadSession(const ReplyMessage& reply, QxSession& session);
bool ReadSession(const ReplyMessage& reply, QxSession& session, AttributeArray& rest);
bool ReadAuthorization(const ReplyMessage& reply, QxSession& session, AuthorizationTexts& texts,
                       AttributeArray& rest);
// Drops the method.
bool ReadUpdatedAttributes(const ReplyMessage& reply, AttributeArray& rest);
// Leaves no array where there is no record.
bool ReadManagement(const ReplyMessage& reply, QxManagementContext& context,
                    std::atomic<std::int64_t>& managementSeq, AttributeArray& rest);
bool ReadRecords(const ReplyMessage& reply, AttributeArray& all);

// The answer to a transact frame, which is no TLI message: a code byte, a length and that many bytes. Returns
// the call's result. `length` receives the announced length even when that is refused; `buffer` is written
// only with a whole answer that fits it.
int ReadTransactAnswer(ByteSpan answer, int& length, MutableByteSpan buffer);

}  // namespace qx
