/*
 * Appends JSON text to one string, without spaces, and tracks in state_ what may come next. Each
 * writing method first passes begin, which checks the action and adds a comma if needed, and then
 * appends its text. Starting an object or array saves the outer state on the stack; ending it
 * restores that state and calls after_value, just as a scalar does. A writer takes one top-level
 * value, after which further actions are refused.
 */
#include "foundation/json_writer.h"

#include <cstdio>

namespace halvik {

// Here and in ActionName the enumerator's number is the index, so the tables must keep the order
// of the enumerations.
std::string_view TJsonWriter::StateName(TState state) {
  static constexpr std::string_view kNames[] = {"Initial",    "ObjectStart",  "PropertyName", "PropertyValue",
                                                "ArrayStart", "ArrayElement", "Finished",     "Error"};
  return kNames[static_cast<size_t>(state)];
}

std::string_view TJsonWriter::ActionName(TWriteAction action) {
  static constexpr std::string_view kNames[] = {"WriteStartObject", "WriteEndObject",    "WriteStartArray",
                                                "WriteEndArray",    "WritePropertyName", "WriteValue"};
  return kNames[static_cast<size_t>(action)];
}

void TJsonWriter::begin(TWriteAction action) {
  using A = TWriteAction;
  using S = TState;
  bool allowed = false;
  switch (action) {
    case A::WriteStartObject:
    case A::WriteStartArray:
      allowed = state_ == S::Initial || state_ == S::PropertyName || state_ == S::ArrayStart || state_ == S::ArrayElement;
      break;
    // PropertyName is not accepted, so an object cannot be closed between a name and its value.
    case A::WriteEndObject: allowed = state_ == S::ObjectStart || state_ == S::PropertyValue; break;
    case A::WriteEndArray: allowed = state_ == S::ArrayStart || state_ == S::ArrayElement; break;
    case A::WritePropertyName: allowed = state_ == S::ObjectStart || state_ == S::PropertyValue; break;
    case A::WriteValue: allowed = state_ == S::PropertyName || state_ == S::ArrayStart || state_ == S::ArrayElement; break;
  }
  if (!allowed) {
    std::string message = "Unexpected write action: ";
    message.append(ActionName(action)).append(". Current state: ").append(StateName(state_));
    // No action is allowed in the Error state, so a writer that has failed once refuses everything
    // after that.
    state_ = S::Error;
    throw EJsonWriterException(message);
  }
  // In [1,2] the 1 is written in state ArrayStart without a comma, the 2 in ArrayElement with one,
  // and the closing bracket is exempt. A value after a name needs none, as its state is
  // PropertyName.
  bool separates = (action == A::WritePropertyName && state_ == S::PropertyValue) ||
                   (state_ == S::ArrayElement && action != A::WriteEndArray);
  if (separates) out_ += ',';
}

void TJsonWriter::after_value() {
  switch (state_) {
    case TState::Initial: state_ = TState::Finished; break;
    case TState::PropertyName: state_ = TState::PropertyValue; break;
    // begin leaves only ArrayStart and ArrayElement for this case.
    default: state_ = TState::ArrayElement; break;
  }
}

void TJsonWriter::WriteStartObject() {
  begin(TWriteAction::WriteStartObject);
  // For an object that is the value of a property, PropertyName is saved here; WriteEndObject
  // takes it back and after_value turns it into PropertyValue.
  stack_.push_back(state_);
  state_ = TState::ObjectStart;
  out_ += '{';
}

void TJsonWriter::WriteEndObject() {
  begin(TWriteAction::WriteEndObject);
  out_ += '}';
  // The stack cannot be empty: begin accepts this action only in states that follow a start, which
  // pushed an entry.
  state_ = stack_.back();
  stack_.pop_back();
  after_value();
}

void TJsonWriter::WriteStartArray() {
  begin(TWriteAction::WriteStartArray);
  stack_.push_back(state_);
  state_ = TState::ArrayStart;
  out_ += '[';
}

void TJsonWriter::WriteEndArray() {
  begin(TWriteAction::WriteEndArray);
  out_ += ']';
  state_ = stack_.back();
  stack_.pop_back();
  after_value();
}

void TJsonWriter::WritePropertyName(std::string_view name) {
  begin(TWriteAction::WritePropertyName);
  AppendJsonString(out_, name);
  out_ += ':';
  state_ = TState::PropertyName;
}

void TJsonWriter::WriteNull() {
  begin(TWriteAction::WriteValue);
  out_ += "null";
  after_value();
}

void TJsonWriter::WriteValue(bool value) {
  begin(TWriteAction::WriteValue);
  out_ += value ? "true" : "false";
  after_value();
}

void TJsonWriter::WriteValue(int64_t value) {
  begin(TWriteAction::WriteValue);
  out_ += std::to_string(value);
  after_value();
}

void TJsonWriter::WriteValue(double value) {
  begin(TWriteAction::WriteValue);
  char buffer[32];
  // 17 significant digits are enough to read back the same double, at the price of longer text:
  // 0.1 becomes 0.10000000000000001.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  out_ += buffer;
  after_value();
}

void TJsonWriter::WriteValue(std::string_view text) {
  begin(TWriteAction::WriteValue);
  AppendJsonString(out_, text);
  after_value();
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '/': out += "\\/"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace halvik
