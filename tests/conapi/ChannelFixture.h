#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "QxConApi.h"
#include "conapi/settings/QxServiceRegistry.h"
#include "platform/Thread.h"
#include "tests/conapi/RecordedTrace.h"
#include "tests/support/ChannelService.h"

namespace qx::test {

using Handle = QxConApiChannelHandle*;

// An open channel, and where the service sends to in order to reach it.
struct OpenChannel {
  Handle handle;
  ServicePacket address;

  ServicePacket Message(std::string payload) const {
    return address.Reply(ServicePacket::Message, std::move(payload));
  }
};

// Two services: "first", also known as "small" with packets of at most 4 KB, and "second". Callbacks write
// down their event as a text, and then run what OnEvent was given. Every test has to close its channels, and
// no thread of the library may be left then.
class ChannelFixture : public testing::Test {
 protected:
  ChannelFixture() {
    current_ = this;
    std::string keys;
    for (const auto& [name, port] :
         {std::pair{"first", first.Port()}, {"small", first.Port()}, {"second", second.Port()}}) {
      keys +=
          Format("orax.conapi.service.%s.name=%s\norax.conapi.service.%s.port=%d\n", name, name, name, port);
    }
    keys += "orax.conapi.service.small.expectedpacketsize=1\norax.conapi.service.small.maxpacketsize=4\n";
    trace.root.Write("config/conapi.conf", keys);
    // A process loads its registry once, but each test has new ports.
    const_cast<QxServiceRegistry&>(QxServiceRegistry::GetInstance()).Load(conapi::kChannelHeaderSize);
  }

  ~ChannelFixture() override {
    EXPECT_TRUE(Eventually([] { return !platform::Thread::AnyRunning(); }));
  }

  static Handle Create(const char* name, const QxConApiCallbacks* callbacks = &kCallbacks) {
    Handle handle = nullptr;
    std::int32_t code = 1;
    EXPECT_TRUE(Qx_ConApi_CreateChannel(&handle, name, callbacks, &code));
    EXPECT_EQ(code, 0);
    return handle;
  }

  OpenChannel Open(const std::string& name = "first", const QxConApiCallbacks* callbacks = &kCallbacks) {
    Handle handle = Create(name.c_str(), callbacks);
    EXPECT_EQ(Send(handle, "hello"), 0);
    return {handle, (name == "second" ? second : first).Take()};
  }

  static QxConApiBuffer BufferOf(std::string& text) {
    return {text.data(), static_cast<std::int32_t>(text.size())};
  }

  static std::int32_t Send(Handle handle, std::string text) {
    const QxConApiBuffer buffer = BufferOf(text);
    std::int32_t code = 1;
    const bool sent = Qx_ConApi_SendMessage(handle, &buffer, &code);
    EXPECT_EQ(sent, code == 0);
    return code;
  }

  // The response, with a "!" in front for its flag, or else the code.
  static std::string Execute(Handle handle, std::string text, std::uint32_t timeout = 0) {
    QxConApiBuffer buffer = BufferOf(text);
    const QxConApiTransaction transaction{&buffer, timeout};
    std::int32_t code = 1;
    QxConApiTransactionResult* result = Qx_ConApi_ExecuteTransaction(handle, &transaction, &code);
    EXPECT_EQ(result != nullptr, code == 0);
    std::string outcome =
        result ? std::string(result->flag, '!') + TextIn(*result->buffer) : std::to_string(code);
    Qx_ConApi_FreeTransactionResult(nullptr, result);
    return outcome;
  }

  // Waits until the channel has had `count` events, and takes all that it has had.
  std::vector<std::string> Events(Handle handle, std::size_t count) {
    EXPECT_TRUE(Eventually([&] {
      const std::lock_guard lock(mutex_);
      return events_[handle].size() >= count;
    }));
    const std::lock_guard lock(mutex_);
    return std::exchange(events_[handle], {});
  }

  void OnEvent(std::function<void(Handle, const std::string&)> action) {
    const std::lock_guard lock(mutex_);
    onEvent_ = std::move(action);
  }

  static const QxConApiCallbacks kCallbacks;

  RecordedTrace trace;
  ChannelService first;
  ChannelService second;

 private:
  static std::string TextIn(const QxConApiBuffer& buffer) {
    EXPECT_EQ(buffer.data == nullptr, buffer.length == 0);
    return std::string(AsText(AsBytes(buffer.data, buffer.length)));
  }

  static void Record(Handle handle, const std::string& event) {
    std::unique_lock lock(current_->mutex_);
    current_->events_[handle].push_back(event);
    const auto action = current_->onEvent_;
    lock.unlock();
    if (action) action(handle, event);
  }

  static inline ChannelFixture* current_ = nullptr;
  std::mutex mutex_;
  std::map<Handle, std::vector<std::string>> events_;
  std::function<void(Handle, const std::string&)> onEvent_;
};

inline const QxConApiCallbacks ChannelFixture::kCallbacks = {
    [](Handle handle, QxConApiBuffer* message) {
      Record(handle, TextIn(*message));
      Qx_ConApi_FreeBuffer(nullptr, message);
    },
    [](Handle handle, std::uint32_t id, QxConApiTransaction* transaction) {
      Record(handle,
             Format("transaction %u within %u: ", id, transaction->timeout) + TextIn(*transaction->buffer));
      Qx_ConApi_FreeTransactionResult(nullptr, transaction);
    },
    [](Handle handle, std::int32_t code) { Record(handle, Format("closed %d", code)); },
};

}  // namespace qx::test
