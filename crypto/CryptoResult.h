// How the crypto layer reports failure.
#pragma once

#include <cstdint>

enum class CryptoResult : std::uint32_t {
  Success = 0,
  EncodingFailed = 1,
  Failure = 2,
  NotFound = 3,
  Duplicate = 4,  // several found, or the label is taken
  NotApplicable = 5,
  Unsupported = 6,
  TokenAbsent = 8,
  BadPassphrase = 9,
  NotLoggedIn = 10,
  InvalidHandle = 11,
  Busy = 12,
  NotInitialized = 13,
  BadArgument = 14,
  OutOfMemory = 15,
  AlreadyInitialized = 16,
  NotExtractable = 17,
  BadInputLength = 18,
  OutputTooSmall = 19,
  PinLocked = 20,  // or expired
  LibraryNotLoaded = 21,
};

// Thrown by the key-store glue and the provider set-up only; everything else returns its result.
class CCryptoExc {
 public:
  // A code beyond the last result becomes Failure.
  explicit CCryptoExc(std::int32_t code)
      : code_(code > static_cast<std::int32_t>(CryptoResult::LibraryNotLoaded)
                  ? CryptoResult::Failure
                  : static_cast<CryptoResult>(code)) {}
  explicit CCryptoExc(CryptoResult code) : CCryptoExc(static_cast<std::int32_t>(code)) {}
  CCryptoExc(const CCryptoExc&) = default;
  CCryptoExc& operator=(const CCryptoExc&) = default;
  virtual ~CCryptoExc() = default;

  CryptoResult GetCode() const { return code_; }

 private:
  CryptoResult code_;
};
