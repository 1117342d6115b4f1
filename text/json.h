#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// JSON values to write and to read, one module for the whole program: the
// JSON library is included by json.cpp alone, so no other file pays its
// compile time. Nothing here throws for bad input.
//
// Writing: build a value and take its line.
//
//   json::Value disk = json::Value::Object({{"bytes", 737280}, {"md5", nullptr}});
//   json::Value report = json::Value::Object();
//   report.Set("path", "a.img").Set("disk", disk);
//   report.Set("root", json::Value::Array({"A.TXT", "B.TXT"}));
//   console.WriteName(report.Line() + "\n");   // {"path":"a.img","disk":{...},...}
//
// Objects keep their keys in the order they were first set (setting a key
// again replaces its value in its place), so a report's keys come out in the
// order the code states them.
//
// Reading: parse a document (or JSON Lines) and ask for what is there.
//
//   std::optional<json::Value> v = json::Parse(line);
//   if (v && (*v)["disk"]["bytes"].Integer() == 737280) ...
//   for (const json::Value& record : *json::ParseLines(file_text)) ...
//
// Asking for what is not there gives nothing, never a failure: `v["x"]` of a
// missing key or a non-object is null, `String()` of a number is nullopt.
namespace trax::json {

class Value;

// One key and its value, for Value::Object({...}).
struct Member;

class Value {
 public:
  // kFraction: a number with a fraction or an exponent, read but never written.
  enum class Kind { kNull, kBool, kInteger, kFraction, kString, kArray, kObject };

  Value();  // null
  Value(std::nullptr_t);
  Value(bool value);
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T value)
      : Value(Integral{std::is_signed_v<T>, static_cast<std::int64_t>(value)}) {}
  Value(const char* text);
  Value(std::string_view text);
  Value(const std::string& text);
  ~Value();
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;

  static Value Object(std::initializer_list<Member> members = {});
  static Value Array(std::initializer_list<Value> items = {});

  // Building. Set on a value that is not an object makes it one (and Append
  // an array), so a null value can be filled in place.
  Value& Set(std::string_view key, Value value);
  Value& Append(Value item);

  // The value as one line of compact JSON without the line end: UTF-8 as it
  // is (not escaped to \u), control characters escaped, and bytes that are
  // not UTF-8 (a file name from the disk) each replaced by U+FFFD.
  std::string Line() const;

  // Reading.
  Kind kind() const;
  bool IsNull() const { return kind() == Kind::kNull; }
  std::optional<bool> Bool() const;
  std::optional<std::int64_t> Integer() const;    // also for unsigned values up to INT64_MAX
  std::optional<std::uint64_t> Unsigned() const;  // non-negative integers only
  std::optional<std::string> String() const;
  // Elements of an array, members of an object; 0 for anything else.
  std::size_t Size() const;
  bool Has(std::string_view key) const;
  std::vector<std::string> Keys() const;  // in their order
  Value operator[](std::string_view key) const;
  Value operator[](const char* key) const { return (*this)[std::string_view(key)]; }
  Value operator[](std::size_t index) const;
  Value operator[](int index) const { return (*this)[static_cast<std::size_t>(index)]; }

  // Equal kinds and values; objects hold the same keys in the same order.
  // Integers compare by value whether written signed or unsigned.
  friend bool operator==(const Value& a, const Value& b) { return Equal(a, b); }
  friend std::ostream& operator<<(std::ostream& out, const Value& value);

 private:
  struct Integral {
    bool is_signed;
    std::int64_t bits;
  };
  struct Data;
  explicit Value(Integral number);
  static bool Equal(const Value& a, const Value& b);
  friend std::optional<Value> Parse(std::string_view text);

  std::unique_ptr<Data> data_;
};

struct Member {
  std::string_view key;
  Value value;
};

// One JSON document (surrounding white space allowed); nullopt when the text
// is not exactly one.
std::optional<Value> Parse(std::string_view text);

// JSON Lines: one document per line, empty lines skipped; nullopt when any
// line is not a document.
std::optional<std::vector<Value>> ParseLines(std::string_view text);

}  // namespace trax::json
