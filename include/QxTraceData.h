// A thread's copy of the trace settings, and the record that the thread is writing.
#ifndef QX_TRACE_DATA_H
#define QX_TRACE_DATA_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "VoZarAzoExport.h"

// A record begins when CQxLogger::ShouldTraceAlloc hands this out, and must be ended with LeaveNoBody. In
// between: SetFieldValue for each field, AssembleTraceMessage, Log. Only its thread uses the object, and it
// holds memory only during a record.
class CQxTraceData {
 public:
  static constexpr int kFieldCount = 64;

  constexpr CQxTraceData() = default;
  CQxTraceData(const CQxTraceData&) = delete;
  // Copies the settings, not the record.
  VOZARAZO_API CQxTraceData& operator=(const CQxTraceData& other) noexcept;

  VOZARAZO_INLINE bool FieldTraced(int field) const { return HasField(settings_.tracedFields, field); }
  // Whether the selection asks for one value of the field.
  VOZARAZO_INLINE bool FieldFiltered(int field) const { return HasField(settings_.filteredFields, field); }
  VOZARAZO_INLINE int Format() const { return settings_.format; }
  VOZARAZO_API bool ComponentSelected(std::uint32_t code) const noexcept;

  // A field that is not traced is passed over, and one that is set twice shows both values. False, after
  // which the record is not logged, when a filter refuses the value, the text is null or there is no memory.
  VOZARAZO_API bool SetFieldValue(int field, const char* text) noexcept;
  VOZARAZO_API bool SetFieldValue(int field, const char* text, std::size_t length) noexcept;
  VOZARAZO_API bool SetFieldValue(int field, int number) noexcept;
  VOZARAZO_API bool SetFieldValue(int field, unsigned number) noexcept;

  // A printf-style text, valid until the next one or the end of the record; null without memory.
  VOZARAZO_API const char* FormatTraceMessage(const char* format, ...) noexcept;
  VOZARAZO_API const char* FormatTraceMessageV(const char* format, std::va_list arguments) noexcept;

  VOZARAZO_API bool AssembleTraceMessage() noexcept;
  VOZARAZO_API bool Log() noexcept;
  VOZARAZO_API void LeaveNoBody() noexcept;

 private:
  friend class CQxLogger;
  struct Record;
  struct Settings {
    std::uint64_t generation = 0;
    std::uint64_t components = 0;
    std::uint64_t tracedFields = 0;
    std::uint64_t filteredFields = 0;
    int format = 0;
  };

  static constexpr bool HasField(std::uint64_t fields, int field) {
    return field >= 0 && field < kFieldCount && (fields >> field & 1) != 0;
  }

  Settings settings_;
  Record* record_ = nullptr;
};

struct QxThreadTraceData {
  CQxTraceData* traceData = &storage;
  bool inOutput = false;  // what a thread logs from inside an output is dropped, lest it feed on itself
  CQxTraceData storage;
};

// The calling thread's block, which ends with the thread; null without memory.
VOZARAZO_API QxThreadTraceData* GetThreadTraceData() noexcept;

#endif
