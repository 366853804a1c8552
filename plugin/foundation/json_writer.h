#pragma once
// Compact JSON text with a state machine that refuses misplaced actions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/threading.h"

namespace halvik {

class EJsonWriterException : public Exception {
  using Exception::Exception;
};

class TJsonWriter {
public:
  enum class TState : uint8_t { Initial, ObjectStart, PropertyName, PropertyValue, ArrayStart, ArrayElement, Finished, Error };
  enum class TWriteAction : uint8_t {
    WriteStartObject, WriteEndObject, WriteStartArray, WriteEndArray, WritePropertyName, WriteValue
  };

  void WriteStartObject();
  void WriteEndObject();
  void WriteStartArray();
  void WriteEndArray();
  void WritePropertyName(std::string_view name);
  void WriteNull();
  void WriteValue(bool value);
  void WriteValue(int64_t value);
  void WriteValue(double value);
  void WriteValue(std::string_view text);

  const std::string& Text() const { return out_; }
  std::string TakeText() { return std::move(out_); }
  TState State() const { return state_; }

  static std::string_view StateName(TState state);
  static std::string_view ActionName(TWriteAction action);

private:
  // Checks the action against the state and writes a separating comma.
  void begin(TWriteAction action);
  void after_value();

  std::string out_;
  TState state_ = TState::Initial;
  std::vector<TState> stack_;
};

// The escape table of the writer: control characters, '"', '/' and '\'.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace halvik
