/*
 * Wraps the nlohmann ordered JSON type in a value class, whose content sits in a heap object
 * defined here. Building calls change that object in place and return the value for chaining,
 * while lookups by key or index hand back independent copies, so changing a result leaves its
 * source alone. Every constructor allocates the object, which lets the other methods dereference
 * it unchecked. Text comes in through Parse and goes out through Line.
 */
#include "text/json.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace trax::json {

using Library = nlohmann::ordered_json;

struct Value::Data {
  Library j;
};

namespace {

Value::Kind KindOf(const Library& j) {
  switch (j.type()) {
    case Library::value_t::boolean:
      return Value::Kind::kBool;
    // The library keeps signed and unsigned integers as separate types; callers see one kind and
    // choose the range with Integer or Unsigned.
    case Library::value_t::number_integer:
    case Library::value_t::number_unsigned:
      return Value::Kind::kInteger;
    case Library::value_t::number_float:
      return Value::Kind::kFraction;
    case Library::value_t::string:
      return Value::Kind::kString;
    case Library::value_t::array:
      return Value::Kind::kArray;
    case Library::value_t::object:
      return Value::Kind::kObject;
    default:
      return Value::Kind::kNull;
  }
}

}  // namespace

Value::Value() : data_(std::make_unique<Data>()) {}
Value::Value(std::nullptr_t) : Value() {}
Value::Value(bool value) : data_(std::make_unique<Data>(Data{Library(value)})) {}
Value::Value(Integral number) : data_(std::make_unique<Data>()) {
  // The header's template squeezed the number into 64 signed bits. UINT64_MAX arrives as -1 with
  // is_signed false, and the cast below restores it.
  if (number.is_signed) {
    data_->j = number.bits;
  } else {
    data_->j = static_cast<std::uint64_t>(number.bits);
  }
}
Value::Value(const char* text) : Value(std::string_view(text)) {}
Value::Value(std::string_view text)
    : data_(std::make_unique<Data>(Data{Library(std::string(text))})) {}
Value::Value(const std::string& text) : data_(std::make_unique<Data>(Data{Library(text)})) {}
// Defaulted here because unique_ptr can delete Data only where its definition is visible.
Value::~Value() = default;
Value::Value(const Value& other) : data_(std::make_unique<Data>(*other.data_)) {}
// A moved-from value is null, not empty: every member stays callable.
Value::Value(Value&& other) noexcept : data_(std::make_unique<Data>()) {
  // The fresh value is null, so the swap leaves null in the source.
  data_->j.swap(other.data_->j);
}
Value& Value::operator=(const Value& other) {
  if (this != &other) data_->j = other.data_->j;
  return *this;
}
Value& Value::operator=(Value&& other) noexcept {
  // The swap parks the old content in the source, where the next line drops it.
  data_->j.swap(other.data_->j);
  other.data_->j = nullptr;
  return *this;
}

Value Value::Object(std::initializer_list<Member> members) {
  Value v;
  // Set before the loop so that an empty list gives {} and not null.
  v.data_->j = Library::object();
  // A key listed twice keeps its first position and takes the last value.
  for (const Member& m : members) v.Set(m.key, m.value);
  return v;
}

Value Value::Array(std::initializer_list<Value> items) {
  Value v;
  v.data_->j = Library::array();
  for (const Value& item : items) v.data_->j.push_back(item.data_->j);
  return v;
}

// The value is taken by copy or move, so even a value set as a member of itself is copied before
// it changes.
Value& Value::Set(std::string_view key, Value value) {
  // Content of another kind, such as a number or an array, is discarded here.
  if (!data_->j.is_object()) data_->j = Library::object();
  data_->j[std::string(key)] = std::move(value.data_->j);
  return *this;
}

Value& Value::Append(Value item) {
  if (!data_->j.is_array()) data_->j = Library::array();
  data_->j.push_back(std::move(item.data_->j));
  return *this;
}

std::string Value::Line() const {
  // Indent -1 keeps everything on one line, and false leaves non-ASCII characters unescaped. The
  // library's default error handler would throw on bytes that are not UTF-8.
  return data_->j.dump(-1, ' ', false, Library::error_handler_t::replace);
}

Value::Kind Value::kind() const { return KindOf(data_->j); }

std::optional<bool> Value::Bool() const {
  if (!data_->j.is_boolean()) return std::nullopt;
  return data_->j.get<bool>();
}

std::optional<std::int64_t> Value::Integer() const {
  const Library& j = data_->j;
  // Tested first because is_number_integer is true for unsigned numbers too, and reading a large
  // one as signed would wrap: 9223372036854775808 must give nullopt.
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (j.is_number_integer()) return j.get<std::int64_t>();
  return std::nullopt;
}

std::optional<std::uint64_t> Value::Unsigned() const {
  const Library& j = data_->j;
  if (j.is_number_unsigned()) return j.get<std::uint64_t>();
  // Integers built from signed types are stored as signed even when positive, so Value(5) is
  // answered here.
  if (j.is_number_integer() && j.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(j.get<std::int64_t>());
  }
  return std::nullopt;
}

std::optional<std::string> Value::String() const {
  if (!data_->j.is_string()) return std::nullopt;
  return data_->j.get<std::string>();
}

std::size_t Value::Size() const {
  return data_->j.is_array() || data_->j.is_object() ? data_->j.size() : 0;
}

bool Value::Has(std::string_view key) const {
  return data_->j.is_object() && data_->j.contains(std::string(key));
}

std::vector<std::string> Value::Keys() const {
  std::vector<std::string> keys;
  if (data_->j.is_object()) {
    for (const auto& item : data_->j.items()) keys.push_back(item.key());
  }
  return keys;
}

Value Value::operator[](std::string_view key) const {
  Value v;
  if (data_->j.is_object()) {
    const auto it = data_->j.find(std::string(key));
    // A missing key and a member holding null both come back as null; Has tells them apart.
    if (it != data_->j.end()) v.data_->j = *it;
  }
  return v;
}

Value Value::operator[](std::size_t index) const {
  Value v;
  // A negative int index has become a huge size_t in the header's overload, so the bounds test
  // turns it into null as well.
  if (data_->j.is_array() && index < data_->j.size()) v.data_->j = data_->j[index];
  return v;
}

bool Value::Equal(const Value& a, const Value& b) { return a.data_->j == b.data_->j; }

std::ostream& operator<<(std::ostream& out, const Value& value) { return out << value.Line(); }

std::optional<Value> Parse(std::string_view text) {
  // The null pointer means no parser callback, and false turns exceptions off, so bad text yields
  // a discarded value instead of a throw.
  Library j = Library::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  Value v;
  v.data_->j = std::move(j);
  return v;
}

std::optional<std::vector<Value>> ParseLines(std::string_view text) {
  std::vector<Value> values;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The text is shortened before the line is examined, so the skip below cannot loop forever. A
    // last line without a line end leaves an empty view, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    std::optional<Value> v = Parse(line);
    // One bad line rejects the whole text, including the values already read. Empty text gives an
    // empty list, not nullopt.
    if (!v) return std::nullopt;
    values.push_back(std::move(*v));
  }
  return values;
}

}  // namespace trax::json
