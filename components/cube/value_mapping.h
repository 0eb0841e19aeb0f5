#pragma once
// Value mappings: from the text of a dimension member to the text shown to users.
#include <memory>
#include <string>
#include <utility>

#include "nucla/hashtable.h"

namespace vcl {
class TReader;
class TStrings;
class TWriter;
}  // namespace vcl

namespace Quorincube {

// The text of a member that a user mapping does not know.
inline constexpr const char* UNKNOWN_VALUE = "???";
inline constexpr const char* EMPTYSTR_VALUE = "";

class TOLAPValueMapping {
 public:
  virtual ~TOLAPValueMapping() = default;
  virtual bool lookup(const std::string& key, std::string& text) const = 0;
  virtual void clear() = 0;
  virtual void assign(const TOLAPValueMapping& other) = 0;
  // The number of entries; -1 when the mapping cannot tell.
  virtual int size() const { return -1; }
  bool is_empty() const { return size() == 0; }
  // Replaces the list's contents by the keys.
  virtual void keys(vcl::TStrings* list) const = 0;
  virtual void read(vcl::TReader* reader) = 0;
  virtual void write(vcl::TWriter* writer) const = 0;
  // Raises EInvalidOperation "Mapping does not implement adding values." unless the mapping can add.
  virtual void _add(const std::string& key, const std::string& text);

  // Clears, then adds (text before the first "=", text after it, at most 5000 characters) for every line
  // holding a "="; other lines are ignored.
  void assign(const vcl::TStrings* lines);
};

// A hash table from keys (exact, case-sensitive) to texts. Adding an existing key keeps its text. Its stream form
// is a filer list of (key, text) string pairs in the table's iteration order.
class TDimHashTable : public TOLAPValueMapping {
 public:
  TDimHashTable() = default;
  using TOLAPValueMapping::assign;
  bool lookup(const std::string& key, std::string& text) const override;
  void clear() override { table_ = std::make_unique<table_t>(); }
  void assign(const TOLAPValueMapping& other) override;
  int size() const override { return static_cast<int>(table_->size()); }
  void keys(vcl::TStrings* list) const override;
  void read(vcl::TReader* reader) override;
  void write(vcl::TWriter* writer) const override;
  void _add(const std::string& key, const std::string& text) override { table_->insert(key, text); }

  template <class F>
  void for_each(F&& f) const {
    for (const auto& entry : std::as_const(*table_)) f(entry.first, entry.second);
  }

 private:
  using table_t = nucla::hashtable<std::string, std::string>;
  std::unique_ptr<table_t> table_ = std::make_unique<table_t>();
};

}  // namespace Quorincube
