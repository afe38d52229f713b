#include "logging/Trace.h"

#include <cstdarg>

namespace qx {
namespace {

// One record, from the function's name to the closing fields. A step that the logger refuses ends it
// unlogged.
class Record {
 public:
  explicit Record(TraceSite site) {
    alive_ = theLogger.ShouldTraceAlloc(static_cast<std::uint32_t>(site.component), &data_);
    Set({TraceField::Function, site.function});
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() {
    if (data_) data_->LeaveNoBody();
  }

  template <typename... Arguments>
  void Format(TraceField field, const char* format, Arguments... arguments) {
    if (Wants(field)) SetFormatted(field, data_->FormatTraceMessage(format, arguments...));
  }

  void SetMessage(const char* format, std::va_list arguments) {
    if (Wants(TraceField::Message)) {
      SetFormatted(TraceField::Message, data_->FormatTraceMessageV(format, arguments));
    }
  }

  void Finish(const TraceFields& further, SourcePosition where) {
    for (const TraceValue& value : further.Values()) Set(value);
    Format(TraceField::Source, "%s:%i", CVoZarAzoMessage::PathnameFindFilePart(where.file), where.line);
    for (const TraceField reserved : {TraceField::Reserved2, TraceField::Reserved3, TraceField::Reserved4,
                                      TraceField::Reserved5, TraceField::Reserved6}) {
      Set({reserved, -1});
    }
    if (alive_ && data_->AssembleTraceMessage()) data_->Log();
  }

 private:
  bool Wants(TraceField field) const { return alive_ && data_->FieldTraced(static_cast<int>(field)); }

  void SetFormatted(TraceField field, const char* text) {
    alive_ = data_->SetFieldValue(static_cast<int>(field), text);
  }

  void Set(const TraceValue& entry) {
    if (!Wants(entry.field)) return;
    const int field = static_cast<int>(entry.field);
    if (const auto* text = std::get_if<std::string_view>(&entry.value)) {
      alive_ = data_->SetFieldValue(field, text->empty() ? "" : text->data(), text->size());
    } else if (const auto* number = std::get_if<std::int32_t>(&entry.value)) {
      alive_ = data_->SetFieldValue(field, *number);
    } else if (const auto* count = std::get_if<std::uint32_t>(&entry.value)) {
      alive_ = data_->SetFieldValue(field, *count);
    }
  }

  CQxTraceData* data_ = nullptr;
  bool alive_ = false;
};

void WriteEvent(TraceSite site, const TraceFields& fields, SourcePosition where, const char* format,
                std::va_list arguments) {
  Record record(site);
  record.SetMessage(format, arguments);
  record.Finish(fields, where);
}

}  // namespace

void Tracer::Enter(TraceSite site) const noexcept { Event(site, "Enter function %s", site.function); }

void Tracer::Leave(TraceSite site, std::int32_t returnCode) const noexcept {
  Event(site, {{TraceField::ReturnCode, returnCode}}, "Leave function %s", site.function);
}

void Tracer::Event(TraceSite site, const char* format, ...) const noexcept {
  std::va_list arguments;
  va_start(arguments, format);
  WriteEvent(site, {}, where_, format, arguments);
  va_end(arguments);
}

void Tracer::Event(TraceSite site, const TraceFields& fields, const char* format, ...) const noexcept {
  std::va_list arguments;
  va_start(arguments, format);
  WriteEvent(site, fields, where_, format, arguments);
  va_end(arguments);
}

void Tracer::Arguments(TraceSite site, const TraceFields& fields) const noexcept {
  Record(site).Finish(fields, where_);
}

}  // namespace qx
