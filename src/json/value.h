// The program's one JSON value type: objects keep their members in insertion order and find a
// member by hashing; numbers keep their class (unsigned, signed, floating point).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace connector::json {

class Value;
using Array = std::vector<Value>;

enum class Kind { NULL_VALUE, BOOLEAN, UNSIGNED, SIGNED, DOUBLE, STRING, ARRAY, OBJECT };

// An object: members in insertion order. Setting an existing key replaces its value in place (the
// member keeps its position); removing a member keeps the order of the others. Lookups are
// constant time on large objects.
class Object {
 public:
  using Member = std::pair<std::string, Value>;
  using iterator = std::vector<Member>::iterator;
  using const_iterator = std::vector<Member>::const_iterator;

  Object();
  Object(const Object& other);
  Object(Object&& other) noexcept;
  Object& operator=(const Object& other);
  Object& operator=(Object&& other) noexcept;
  ~Object();

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  iterator begin() { return members_.begin(); }
  iterator end() { return members_.end(); }
  const_iterator begin() const { return members_.begin(); }
  const_iterator end() const { return members_.end(); }
  const Member& at_index(std::size_t i) const { return members_[i]; }
  Member& at_index(std::size_t i) { return members_[i]; }

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Position of the member, or size() when absent.
  std::size_t index_of(std::string_view key) const;

  // Replaces the value of an existing key in place, or appends a new member.
  Value& set(std::string key, Value value);
  // The member's value, appending a null member first when the key is absent.
  Value& operator[](std::string_view key);
  // Removes the member; false when it was absent.
  bool erase(std::string_view key);
  void reserve(std::size_t n) { members_.reserve(n); }
  // Replaces all members; a repeated key keeps its first position and takes its last value.
  void assign(std::vector<Member>&& members);

  // Same keys with equal values, whatever the order.
  friend bool operator==(const Object& a, const Object& b);

 private:
  struct Index;
  void rebuild_index();
  void index_insert(std::size_t position);

  std::vector<Member> members_;
  std::unique_ptr<Index> index_;  // only for larger objects
};

class Value {
 public:
  using Storage = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double,
                               std::string, Array, Object>;

  Value() : data_(nullptr) {}
  Value(std::nullptr_t) : data_(nullptr) {}
  Value(bool b) : data_(b) {}
  // Non-negative integers are always held unsigned, so equal integers compare equal.
  Value(int i) : data_(from_signed(i)) {}
  Value(long i) : data_(from_signed(i)) {}
  Value(long long i) : data_(from_signed(i)) {}
  Value(unsigned u) : data_(static_cast<std::uint64_t>(u)) {}
  Value(unsigned long u) : data_(static_cast<std::uint64_t>(u)) {}
  Value(unsigned long long u) : data_(static_cast<std::uint64_t>(u)) {}
  Value(double d) : data_(d) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::NULL_VALUE; }
  bool is_bool() const { return kind() == Kind::BOOLEAN; }
  bool is_number() const { return kind() >= Kind::UNSIGNED && kind() <= Kind::DOUBLE; }
  bool is_string() const { return kind() == Kind::STRING; }
  bool is_array() const { return kind() == Kind::ARRAY; }
  bool is_object() const { return kind() == Kind::OBJECT; }

  // Accessors; calling one for another kind is a program error (std::bad_variant_access).
  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(data_); }
  double as_double() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // Null-safe lookups: nullptr when this is not a string/array/object of that shape.
  const std::string* if_string() const { return std::get_if<std::string>(&data_); }
  const Array* if_array() const { return std::get_if<Array>(&data_); }
  Array* if_array() { return std::get_if<Array>(&data_); }
  const Object* if_object() const { return std::get_if<Object>(&data_); }
  Object* if_object() { return std::get_if<Object>(&data_); }
  // The member under `key` when this is an object holding it.
  const Value* get(std::string_view key) const;

  const Storage& storage() const { return data_; }

  // Same kind and equal content; numbers only within one class, so 1 never equals 1.0; objects
  // ignore member order.
  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  static Storage from_signed(long long i) {
    if (i >= 0) return Storage(std::in_place_type<std::uint64_t>, static_cast<std::uint64_t>(i));
    return Storage(std::in_place_type<std::int64_t>, static_cast<std::int64_t>(i));
  }

  Storage data_;
};

}  // namespace connector::json
