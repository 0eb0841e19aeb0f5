/*
 * Fills, searches, copies and streams the key-to-text tables. Lines, another table and a stream
 * all load the same way: clear first, then the virtual _add for each pair, so in a hash table the
 * first of two equal keys wins.
 */
#include "components/cube/value_mapping.h"

#include "components/base/exceptions.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/lists.h"

namespace Quorincube {

void TOLAPValueMapping::_add(const std::string&, const std::string&) {
  throw vcl::EInvalidOperation("Mapping does not implement adding values.");
}

void TOLAPValueMapping::assign(const vcl::TStrings* lines) {
  clear();
  if (!lines) return;
  for (int i = 0; i < lines->Count(); ++i) {
    const std::string line = lines->Get(i);
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Only the first "=" splits: "A=B=C" gives key "A" and text "B=C".
    _add(line.substr(0, equals), line.substr(equals + 1, 5000));
  }
}

bool TDimHashTable::lookup(const std::string& key, std::string& text) const {
  const table_t& table = *table_;
  auto it = table.find(key);
  // On a miss the caller's text stays untouched.
  if (it == table.end()) return false;
  text = it->second;
  return true;
}

void TDimHashTable::assign(const TOLAPValueMapping& other) {
  // Without this, clear() would empty the source before it is copied.
  if (&other == this) return;
  clear();
  // A mapping of another kind leaves this table empty.
  if (auto* hash_table = dynamic_cast<const TDimHashTable*>(&other))
    hash_table->for_each([this](auto& k, auto& v) { _add(k, v); });
}

void TDimHashTable::keys(vcl::TStrings* list) const {
  RequireObject(list);
  list->Clear();
  for_each([list](const std::string& k, const std::string&) { list->Add(k); });
}

void TDimHashTable::read(vcl::TReader* reader) {
  clear();
  reader->ReadListBegin();
  while (!reader->EndOfList()) {
    // Two statements fix the order; as arguments of one call the reads could swap.
    std::string key = reader->ReadString();
    std::string text = reader->ReadString();
    _add(key, text);
  }
  reader->ReadListEnd();
}

void TDimHashTable::write(vcl::TWriter* writer) const {
  writer->WriteListBegin();
  for_each([writer](const std::string& k, const std::string& v) {
    writer->WriteString(k);
    writer->WriteString(v);
  });
  writer->WriteListEnd();
}

}  // namespace Quorincube
