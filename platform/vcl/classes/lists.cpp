/*
 * Implements three list classes: a plain pointer list, an abstract string list and a concrete one.
 * TStrings builds its text, name=value, delimited and stream forms on a few primitives such as
 * Get, Insert, Delete and Clear, so loading from a stream runs through SetText into Add and on to
 * the descendant's storage. TStringList supplies that storage as a vector of text and object
 * pairs, and adds sorting, duplicate rules, change events and optional ownership of the objects.
 * Bulk changes are bracketed by BeginUpdate and EndUpdate, which share a nesting count, so
 * OnChange fires once at the outermost end. While a TStringList is sorted, its items must stay in
 * CompareStrings order, because lookup is a binary search.
 */
#include "vcl/classes/lists.h"

#include <algorithm>

#include "vcl/classes/file_replace.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/streams.h"
#include "vcl/rtl/format.h"
#include "vcl/rtl/strings.h"

namespace vcl {
namespace {

[[noreturn]] void list_index_error(int index) {
  throw EListError(Format("List index out of bounds (%d)", {index}));
}
[[noreturn]] void strings_index_error(int index) {
  throw EStringListError(Format("List index out of bounds (%d)", {index}));
}

}  // namespace

// ---- TList ---------------------------------------------------------------------------------------------------

void TList::check(int index) const {
  if (index < 0 || index >= Count()) list_index_error(index);
}

int TList::Add(void* item) {
  items_.push_back(item);
  return Count() - 1;
}

// Index may equal Count, which appends; check() would refuse that, so the range is tested here.
void TList::Insert(int index, void* item) {
  if (index < 0 || index > Count()) list_index_error(index);
  items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index) {
  check(index);
  items_.erase(items_.begin() + index);
}

// Removes just the first occurrence and returns the index it had, or -1 if the item is absent. The
// pointer is dropped, and what it points to is left alone.
int TList::Remove(void* item) {
  int index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* item) {
  return Remove(item) >= 0 ? item : nullptr;
}

int TList::IndexOf(void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void* TList::Get(int index) const {
  check(index);
  return items_[index];
}

void TList::Put(int index, void* item) {
  check(index);
  items_[index] = item;
}

// Growing fills the new slots with nil; shrinking drops pointers from the end without freeing what
// they point to.
void TList::SetCount(int count) {
  if (count < 0) throw EListError(Format("List count out of bounds (%d)", {count}));
  items_.resize(count, nullptr);
}

void TList::SetCapacity(int capacity) {
  if (capacity < Count()) throw EListError(Format("List capacity out of bounds (%d)", {capacity}));
  // A capacity between Count and the present capacity is not applied exactly: shrink_to_fit is a
  // request to drop spare room, and the requested number is not passed on.
  if (capacity > Capacity())
    items_.reserve(capacity);
  else
    items_.shrink_to_fit();
}

void TList::Clear() {
  items_.clear();
  items_.shrink_to_fit();
}

void TList::Exchange(int a, int b) {
  check(a);
  check(b);
  std::swap(items_[a], items_[b]);
}

// The target is the item's index in the finished list. Move(0, 2) on A B C D erases A, leaving B C
// D, and inserts at 2, giving B C A D. Since to is below the old Count, it is at most the
// shortened list's size and remains a valid insert position.
void TList::Move(int from, int to) {
  if (from == to) return;
  check(from);
  check(to);
  void* item = items_[from];
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, item);
}

// Drops the nil entries and keeps the others in their order; their indexes shift down, so indexes
// held elsewhere no longer apply.
void TList::Pack() {
  items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
}

// Negative from compare means a goes before b. The sort is stable, so items that compare equal
// keep their relative order.
void TList::Sort(const std::function<int(void*, void*)>& compare) {
  std::stable_sort(items_.begin(), items_.end(), [&](void* a, void* b) { return compare(a, b) < 0; });
}

// ---- TStrings ------------------------------------------------------------------------------------------------

void TStrings::Put(int index, const std::string& s) {
  // The object must be fetched before Delete, since it leaves the list together with the item.
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

// Goes through AddObject so that a descendant which chooses the position itself, as a sorted
// TStringList does, handles plain strings too.
int TStrings::Add(const std::string& s) {
  return AddObject(s, nullptr);
}

int TStrings::AddObject(const std::string& s, TObject* object) {
  int index = Count();
  InsertObject(index, s, object);
  return index;
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
  return CompareText(a, b);
}

int TStrings::IndexOf(std::string_view s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

void TStrings::Exchange(int a, int b) {
  // Both texts and both objects are read before the first write, because each Put overwrites one
  // of them.
  std::string text_a = Get(a), text_b = Get(b);
  TObject* object_a = GetObject(a);
  TObject* object_b = GetObject(b);
  Put(a, text_b);
  PutObject(a, object_b);
  Put(b, text_a);
  PutObject(b, object_a);
}

void TStrings::Move(int from, int to) {
  if (from == to) return;
  std::string text = Get(from);
  TObject* object = GetObject(from);
  Delete(from);
  InsertObject(to, text, object);
}

// Copies the object pointers, not the objects, so afterwards both lists refer to the same objects
// and at most one of them may own them.
void TStrings::AddStrings(const TStrings* strings) {
  BeginUpdate();
  for (int i = 0; i < strings->Count(); ++i) AddObject(strings->Get(i), strings->GetObject(i));
  EndUpdate();
}

// Splits at the first '=': "a=b=c" has the name "a" and the value "b=c". An item without '=' has
// neither, and both functions return an empty string for it.
std::string TStrings::Names(int index) const {
  std::string item = Get(index);
  size_t equals = item.find('=');
  return equals == std::string::npos ? "" : item.substr(0, equals);
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string item = Get(index);
  size_t equals = item.find('=');
  return equals == std::string::npos ? "" : item.substr(equals + 1);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    std::string item = Get(i);
    size_t equals = item.find('=');
    // Items without '=' are passed over, so a bare "a" is not found as the name "a".
    // CompareStrings decides about case, as it does in IndexOf.
    if (equals != std::string::npos && CompareStrings(std::string_view(item).substr(0, equals), name) == 0) return i;
  }
  return -1;
}

std::string TStrings::Values(std::string_view name) const {
  int index = IndexOfName(name);
  return index < 0 ? "" : ValueFromIndex(index);
}

// An empty value removes the line, or does nothing if the name is absent, so "name=" is not stored
// through here. Replacing goes through Put, which a sorted TStringList refuses with
// EStringListError.
void TStrings::SetValue(std::string_view name, const std::string& value) {
  int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string line = std::string(name) + "=" + value;
  if (index < 0)
    Add(line);
  else
    Put(index, line);
}

// Every item gets a line end, the last one included. That keeps a trailing empty item: "a" and ""
// become "a\n\n", which SetText reads back as two items.
std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) out += Get(i) + "\n";
  return out;
}

// Accepts CR, LF and CR LF as line ends. A line end closes a line rather than starting one, so
// "a\r\nb\n" gives two items, and empty text gives none. If adding fails midway, the lines added
// so far remain.
void TStrings::SetText(std::string_view text) {
  BeginUpdate();
  try {
    Clear();
    size_t pos = 0;
    while (pos < text.size()) {
      size_t eol = text.find_first_of("\r\n", pos);
      if (eol == std::string_view::npos) {
        Add(std::string(text.substr(pos)));
        break;
      }
      Add(std::string(text.substr(pos, eol - pos)));
      pos = eol + 1;
      // Takes CR LF as one line end; without this an empty item would appear after each such line.
      if (text[eol] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::DelimitedText() const {
  // A single empty item would otherwise come out as empty text, which reads back as no items; a
  // pair of quotes keeps the two apart.
  if (Count() == 1 && Get(0).empty()) return std::string(2, QuoteChar);
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    std::string item = Get(i);
    // Control characters, blanks, the quote and the delimiter force quoting, because the reader
    // would split at them or drop them. With ',' and '"', the items a b, c"d and an empty one give
    // "a b","c""d", with the final comma standing for the empty item.
    bool quote = std::any_of(item.begin(), item.end(), [&](char c) {
      return static_cast<unsigned char>(c) <= ' ' || c == QuoteChar || c == Delimiter;
    });
    if (quote) {
      std::string quoted(1, QuoteChar);
      for (char letter : item) {
        if (letter == QuoteChar) quoted += QuoteChar;
        quoted += letter;
      }
      item = quoted + QuoteChar;
    }
    if (i > 0) out += Delimiter;
    out += item;
  }
  return out;
}

// Items are separated by the delimiter, by blanks, or by both: with ',' as delimiter, "a b, c"
// gives a, b and c. Any character up to the space counts as blank, so such characters survive only
// inside quotes. A closing quote that is missing is tolerated, and the item then runs to the end
// of the text.
void TStrings::SetDelimitedText(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  BeginUpdate();
  try {
    Clear();
    size_t pos = 0;
    while (pos < text.size() && blank(text[pos])) ++pos;
    while (pos < text.size()) {
      std::string item;
      if (text[pos] == QuoteChar) {
        ++pos;
        while (pos < text.size()) {
          if (text[pos] == QuoteChar) {
            // A doubled quote inside a quoted item stands for one quote character; a single one
            // ends the item.
            if (pos + 1 < text.size() && text[pos + 1] == QuoteChar) {
              item += QuoteChar;
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          item += text[pos++];
        }
      } else {
        while (pos < text.size() && !blank(text[pos]) && text[pos] != Delimiter) item += text[pos++];
      }
      // Added even when empty, which is how two delimiters in a row yield an empty item between
      // them.
      Add(item);
      while (pos < text.size() && blank(text[pos])) ++pos;
      if (pos < text.size() && text[pos] == Delimiter) {
        ++pos;
        if (pos == text.size()) Add("");  // a trailing delimiter ends with an empty item
        while (pos < text.size() && blank(text[pos])) ++pos;
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::CommaText() const {
  auto* self = const_cast<TStrings*>(this);
  char delimiter = self->Delimiter, quote = self->QuoteChar;
  self->Delimiter = ',';
  self->QuoteChar = '"';
  std::string text = DelimitedText();
  self->Delimiter = delimiter;
  self->QuoteChar = quote;
  return text;
}

void TStrings::SetCommaText(std::string_view text) {
  char delimiter = Delimiter, quote = QuoteChar;
  Delimiter = ',';
  QuoteChar = '"';
  // SetDelimitedText reads the two members, so they are swapped for the call and must be put back
  // even when it throws, or the list would keep the comma settings.
  try {
    SetDelimitedText(text);
  } catch (...) {
    Delimiter = delimiter;
    QuoteChar = quote;
    throw;
  }
  Delimiter = delimiter;
  QuoteChar = quote;
}

void TStrings::BeginUpdate() {
  if (update_count_++ == 0) SetUpdateState(true);
}

// A call without a matching BeginUpdate is ignored. The count drops to zero before SetUpdateState
// runs, which is what lets TStringList::Changed fire OnChange at that point.
void TStrings::EndUpdate() {
  if (update_count_ > 0 && --update_count_ == 0) SetUpdateState(false);
}

// Reads from the current position to the end of the stream, not from its start. A position past
// the end gives an empty list instead of a negative size.
void TStrings::LoadFromStream(TStream* stream) {
  int64_t remaining = stream->Size() - stream->Position();
  std::string data(static_cast<size_t>(std::max<int64_t>(remaining, 0)), '\0');
  stream->ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  SetText(data);
}

void TStrings::SaveToStream(TStream* stream) const {
  std::string text = Text();
  stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::LoadFromFile(const std::string& file_name) {
  TFileStream file(file_name, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

void TStrings::SaveToFile(const std::string& file_name) const {
  ReplaceFileWith(file_name, [this](TStream* stream) { SaveToStream(stream); });
}

void TStrings::Assign(TPersistent* source) {
  // The cast also yields nil for a nil source, so that case goes to the inherited Assign like any
  // foreign type. Between string lists, items and object pointers are copied, while settings such
  // as Delimiter stay as they are.
  auto* from = dynamic_cast<TStrings*>(source);
  if (!from) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  try {
    Clear();
    AddStrings(from);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Compares texts exactly and in order, whatever the list's case rule; the attached objects play no
// part.
bool TStrings::Equals(const TStrings* other) const {
  if (Count() != other->Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other->Get(i)) return false;
  return true;
}

// Stores the texts as a list closed by vaNull; the objects are not stored. An empty item is
// written with its own string type byte, so EndOfList does not mistake it for the end marker.
void TStrings::DefineProperties(TFiler* filer) {
  filer->DefineProperty(
      "Strings",
      [this](TReader* r) {
        r->ReadListBegin();
        BeginUpdate();
        try {
          Clear();
          while (!r->EndOfList()) Add(r->ReadString());
        } catch (...) {
          EndUpdate();
          throw;
        }
        EndUpdate();
        r->ReadListEnd();
      },
      [this](TWriter* w) {
        w->WriteListBegin();
        for (int i = 0; i < Count(); ++i) w->WriteString(Get(i));
        w->WriteListEnd();
      },
      Count() > 0);
}

// ---- TStringList ---------------------------------------------------------------------------------------------

TStringList::~TStringList() {
  if (OwnsObjects)
    for (Item& item : items_) FreeAndNil(item.object);
}

void TStringList::check(int index) const {
  if (index < 0 || index >= Count()) strings_index_error(index);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// Silent during an update; EndUpdate reaches this through SetUpdateState, so a batch of changes
// ends in one event.
void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  return case_sensitive_ ? CompareStr(a, b) : CompareText(a, b);
}

std::string TStringList::Get(int index) const {
  check(index);
  return items_[index].text;
}

void TStringList::Put(int index, const std::string& s) {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  check(index);
  Changing();
  items_[index].text = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  check(index);
  return items_[index].object;
}

// The object being replaced is not freed, even with OwnsObjects set, so releasing it is up to the
// caller.
void TStringList::PutObject(int index, TObject* object) {
  check(index);
  Changing();
  items_[index].object = object;
  Changed();
}

// Does no checking: callers must pass an index from 0 to Count that keeps a sorted list in order.
void TStringList::insert_item(int index, const std::string& s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, object});
  Changed();
}

// Goes through InsertObject, the reverse of TStrings, so text and object arrive together in one
// change.
void TStringList::Insert(int index, const std::string& s) {
  InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  // A position chosen by the caller could break the order that Find relies on; AddObject is the
  // way into a sorted list.
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) strings_index_error(index);
  insert_item(index, s, object);
}

int TStringList::AddObject(const std::string& s, TObject* object) {
  int index = Count();
  // Find overwrites index with the sorted position; an unsorted list keeps Count and appends
  // without looking for duplicates. With dupIgnore the existing item's index is returned and the
  // object passed in is not stored.
  if (sorted_ && Find(s, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
  }
  insert_item(index, s, object);
  return index;
}

void TStringList::Delete(int index) {
  check(index);
  Changing();
  TObject* object = items_[index].object;
  items_.erase(items_.begin() + index);
  // Freed only after the item is erased, so the object's destructor cannot find it still in the
  // list.
  if (OwnsObjects && object) object->Free();
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  if (OwnsObjects)
    for (Item& item : items_) FreeAndNil(item.object);
  items_.clear();
  Changed();
}

void TStringList::Exchange(int a, int b) {
  check(a);
  check(b);
  Changing();
  std::swap(items_[a], items_[b]);
  Changed();
}

// Binary search, valid only while the items are in CompareStrings order. Index is set either way:
// to the match, or to where s belongs. Looking for "bb" in a, b, c returns false with index 2.
bool TStringList::Find(std::string_view s, int& index) const {
  int low = 0, high = Count() - 1;
  bool found = false;
  while (low <= high) {
    int mid = (low + high) / 2;
    int order = CompareStrings(items_[mid].text, s);
    if (order < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (order == 0) {
        found = true;
        // Without accepted duplicates one match is enough, and low = mid with high = mid - 1 ends
        // the loop. With dupAccept the search goes on to the left and stops at the first equal
        // item: "b" in a, b, b, c gives 1.
        if (duplicates_ != dupAccept) low = mid;
      }
    }
  }
  index = low;
  return found;
}

int TStringList::IndexOf(std::string_view s) const {
  if (!sorted_) return TStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

void TStringList::Sort() {
  CustomSort(
      [](TStringList* list, int a, int b) { return list->CompareStrings(list->items_[a].text, list->items_[b].text); });
}

// Compare receives indexes into the list as it was, so it must not change the list while sorting.
// If the list is marked sorted, its order must agree with CompareStrings, or Find will miss items.
void TStringList::CustomSort(const std::function<int(TStringList*, int, int)>& compare) {
  if (Count() < 2) return;
  Changing();
  // Sort a permutation through the caller's index-based comparison, then apply it.
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  // Order holds old indexes in their new sequence: for b, c, a it is 2, 0, 1, and the moves yield
  // a, b, c.
  for (int pos : order) sorted.push_back(std::move(items_[pos]));
  items_ = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool sorted) {
  if (sorted_ == sorted) return;
  // Sorts the present items first, so Find can rely on the order once the flag is set. Duplicates
  // already in the list stay, whatever the duplicate rule.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool cs) {
  if (case_sensitive_ == cs) return;
  case_sensitive_ = cs;
  // The new case rule changes what CompareStrings returns, so a sorted list is put in order again;
  // the flag is set first because the sort reads it.
  if (sorted_) Sort();
}

}  // namespace vcl
