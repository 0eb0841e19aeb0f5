/*
 * Opens a query by turning the connection string into one of two sources and copying the answer
 * into memory. InternalOpen parses the string, unwraps the provider form and picks the path: a
 * dBase folder goes through ParseSelectAll, ValidateDbfTableName and FetchDbf, anything else goes
 * to FetchOdbc. Both fill a RecordStage, from which the field definitions are made. Once the base
 * class has built fields from those, InternalLoadRecords replays the stage into fixed-size rows in
 * rows_, with long texts kept apart in texts_, and frees the stage. From then on, reads touch just
 * these two stores.
 */
#include "vcl/db/ado_query.h"

#include "vcl/db/dbase.h"
#include "vcl/db/query_source.h"
#include "vcl/rtl/strings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vcl {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Consumes a keyword (ignoring case) followed by a blank or the end; false when it is not there.
bool take_word(std::string_view& s, std::string_view word) {
  if (s.size() < word.size() || !SameText(s.substr(0, word.size()), word)) return false;
  // The blank test stops "selected" from passing as "select". The star is exempt because it needs
  // no separator: "select *from t" leaves "from t" after the star is taken.
  if (s.size() > word.size() && !is_blank(s[word.size()]) && word != "*") return false;
  s.remove_prefix(word.size());
  s = trim(s);
  return true;
}

// Whether a file of this name opens in folder as it stands, or under one other case of its letters.
std::string find_table_file(const std::string& folder, const std::string& name) {
  std::string path = folder + "/" + name;
  struct stat st {};
  // An exact name wins at once, even when other files differ from it in case, so the ambiguity
  // error below arises just for names without an exact match.
  if (stat(path.c_str(), &st) == 0) return path;
  DIR* dir = opendir(folder.c_str());
  if (!dir) throw EDatabaseError("dBase folder '" + folder + "' cannot be opened: " + std::strerror(errno));
  std::string found;
  int matches = 0;
  // The scan goes on after a hit, because a second match has to be noticed and refused instead of
  // picking whichever entry the directory lists first.
  while (dirent* e = readdir(dir))
    if (SameText(e->d_name, name)) {
      found = e->d_name;
      ++matches;
    }
  closedir(dir);
  if (matches == 0) throw EDatabaseError("dBase table '" + name + "' not found in folder '" + folder + "'");
  if (matches > 1)
    throw EDatabaseError("dBase table '" + name + "' is ambiguous in folder '" + folder +
                         "': several files differ only in case");
  return folder + "/" + found;
}

// Reads the file from its start up to `length` bytes into data, after the bytes data already holds.
void read_table_bytes(int fd, std::vector<uint8_t>& data, uint64_t length, const std::string& name) {
  // This count serves as both buffer index and file offset, so a second call continues the first:
  // with 33 bytes held and a length of 897, the first pread asks for 864 bytes at offset 33.
  size_t have = data.size();
  data.resize(static_cast<size_t>(length));
  while (have < data.size()) {
    ssize_t n = pread(fd, data.data() + have, data.size() - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before the promised length, for instance because it shrank after
    // its size was taken; that has no errno, so the message goes without a reason.
    if (n <= 0) {
      int err = n < 0 ? errno : 0;
      // The descriptor is closed here before throwing, so the caller closes it just on success.
      // The errno value is saved first because close may change it.
      close(fd);
      throw EDatabaseError("dBase table '" + name + "' cannot be read" +
                           (err ? std::string(": ") + std::strerror(err) : ""));
    }
    have += static_cast<size_t>(n);
  }
}

// The bytes of a table that its header declares (the header, then the records), and the file's size: a file much
// longer than its header says, or one whose header claims more than the file holds, costs no more than the header.
std::vector<uint8_t> read_table(const std::string& path, const std::string& name, uint64_t& file_size) {
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the S_ISREG test
  // below then turns such a file away.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EDatabaseError("dBase table '" + name + "' cannot be opened: " + std::strerror(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw EDatabaseError("dBase table '" + name + "' is not a regular file");
  }
  file_size = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> data;
  read_table_bytes(fd, data, std::min<uint64_t>(file_size, 33), name);  // the fixed header and an end mark
  const uint64_t declared = DbfDeclaredLength(data.data(), data.size());
  // The header length is a little-endian 16-bit number at bytes 8 and 9: 0x61 0x00 gives 97. A
  // file under 10 bytes does not reach that far and counts as 0.
  const uint64_t header = data.size() >= 10 ? uint64_t{data[8]} | uint64_t{data[9]} << 8 : 0;
  // What the reader will look at: all that is declared when the file holds it, else the header that says so.
  const uint64_t wanted = declared <= file_size ? declared : std::min(header, file_size);
  // With a file of 1000 bytes, a header of 97 and a declared length of 897, this reads on to 897.
  // Were 5000 declared, it would stop at 97, and file_size lets the reader compare the claim with
  // the real size.
  if (wanted > data.size()) read_table_bytes(fd, data, wanted, name);
  close(fd);
  return data;
}

// Where a dBase folder's tables are: DBQ, else DefaultDir; empty when the ODBC connection string
// names a driver or data source (then the driver manager answers).
std::string dbase_folder(const std::vector<ConnectionPart>& odbc) {
  if (FindConnectionPart(odbc, "DRIVER") || FindConnectionPart(odbc, "DSN")) return {};
  const std::string* dir = FindConnectionPart(odbc, "DBQ");
  // An empty DBQ counts as absent, so DefaultDir still gets its turn.
  if (!dir || dir->empty()) dir = FindConnectionPart(odbc, "DefaultDir");
  if (!dir || dir->empty()) return {};
  // A copy is changed, not the parsed part. "C:\data\" becomes "C:/data", while a lone "/" keeps
  // its slash so that the root folder does not turn into an empty name, which would mean no
  // folder.
  std::string folder = *dir;
  // Folders written on Windows separate with '\'.
  for (char& c : folder)
    if (c == '\\') c = '/';
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// A value as an ODBC connection string writes it: in braces only when it must be.
std::string odbc_value(const std::string& value) {
  // Outer blanks force braces too, since parsing trims an unquoted value. "a;b" becomes "{a;b}",
  // and "x}" becomes "{x}}}" because a closing brace inside is doubled.
  bool plain = value.find_first_of(";{}") == std::string::npos && trim(value) == value;
  if (plain) return value;
  std::string out = "{";
  for (char c : value) out += c == '}' ? std::string("}}") : std::string(1, c);
  return out + "}";
}

}  // namespace

// --- parsers

std::vector<ConnectionPart> ParseConnectionString(std::string_view text) {
  std::vector<ConnectionPart> parts;
  size_t i = 0;
  int number = 0;
  while (i < text.size()) {
    // Empty segments are skipped but still counted, so in "a=1;;b" the error names part 3. The
    // messages give part numbers or names and leave values out, as these may hold a password.
    ++number;
    size_t eq = i;
    while (eq < text.size() && text[eq] != '=' && text[eq] != ';') ++eq;
    std::string_view key = trim(text.substr(i, eq - i));
    if (eq == text.size() || text[eq] == ';') {
      if (!key.empty()) throw EDatabaseError("Connection string: part " + std::to_string(number) + " has no '='");
      i = eq + 1;
      continue;
    }
    if (key.empty()) throw EDatabaseError("Connection string: part " + std::to_string(number) + " has no name");
    i = eq + 1;
    while (i < text.size() && is_blank(text[i])) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'' || text[i] == '{')) {
      // A brace closes with its counterpart, a quote with itself. Semicolons inside are plain
      // text, which lets a whole ODBC string sit in one value, and {x}}y} yields x}y.
      char close = text[i] == '{' ? '}' : text[i];
      ++i;
      for (;;) {
        if (i >= text.size())
          throw EDatabaseError("Connection string: the value of '" + std::string(key) + "' has no closing " + close);
        if (text[i] == close) {
          if (i + 1 < text.size() && text[i + 1] == close) {  // a doubled quote stands for itself
            value += close;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      while (i < text.size() && is_blank(text[i])) ++i;
      if (i < text.size() && text[i] != ';')
        throw EDatabaseError("Connection string: text after the quoted value of '" + std::string(key) + "'");
      // Steps over the semicolon, or one past the end when the text stops here; the loop condition
      // accepts either.
      ++i;
    } else {
      size_t end = text.find(';', i);
      if (end == std::string_view::npos) end = text.size();
      value = std::string(trim(text.substr(i, end - i)));
      i = end + 1;
    }
    parts.push_back(ConnectionPart{std::string(key), std::move(value)});
  }
  return parts;
}

// The first of several equal names wins. The pointer refers into parts and holds while that vector
// is unchanged; null means the name is absent, which differs from a present but empty value.
const std::string* FindConnectionPart(const std::vector<ConnectionPart>& parts, std::string_view key) {
  for (const ConnectionPart& p : parts)
    if (SameText(p.Key, key)) return &p.Value;
  return nullptr;
}

// Recognizes a plain select of one whole table and leaves table untouched when it answers false.
// The name may stand bare or in double quotes, brackets or backquotes, so [my table.dbf] may hold
// blanks. One trailing semicolon is accepted; anything more, such as a where clause, makes the
// answer false.
bool ParseSelectAll(std::string_view sql, std::string& table) {
  std::string_view s = trim(sql);
  if (!take_word(s, "select") || !take_word(s, "*") || !take_word(s, "from") || s.empty()) return false;
  std::string_view name;
  char open = s[0];
  char close = open == '"' ? '"' : open == '[' ? ']' : open == '`' ? '`' : '\0';
  if (close) {
    size_t end = s.find(close, 1);
    if (end == std::string_view::npos) return false;
    name = s.substr(1, end - 1);
    s.remove_prefix(end + 1);
  } else {
    size_t end = 0;
    while (end < s.size() && !is_blank(s[end]) && s[end] != ';') ++end;
    name = s.substr(0, end);
    s.remove_prefix(end);
  }
  s = trim(s);
  if (!s.empty() && s[0] == ';') s = trim(s.substr(1));
  if (!s.empty() || name.empty()) return false;
  table = std::string(name);
  return true;
}

// Returns the file name to look for: "cust" becomes "cust.dbf", "CUST.DBF" stays as it is, and
// "cust.txt" is refused. Separators and ".." are refused because the name is joined to the folder
// path, which it must not leave.
std::string ValidateDbfTableName(const std::string& table) {
  std::string shown;
  // Control characters become question marks in this copy, which serves the error messages alone.
  for (char c : table) shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  if (table.empty() || table.size() > 255) throw EDatabaseError("dBase table name '" + shown + "' is not a file name");
  for (char c : table)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
      throw EDatabaseError("dBase table name '" + shown + "' must be a file of the folder, not a path");
  if (table.find("..") != std::string::npos)
    throw EDatabaseError("dBase table name '" + shown + "' must not contain '..'");
  size_t dot = table.rfind('.');
  if (dot == std::string::npos) return table + ".dbf";
  if (!SameText(table.substr(dot), ".dbf"))
    throw EDatabaseError("dBase table name '" + shown + "' does not name a .dbf file");
  return table;
}

// --- the dBase source

void FetchDbf(const std::string& folder, const std::string& table, RecordStage& stage) {
  std::string path = find_table_file(folder, table);
  uint64_t file_size = 0;
  std::vector<uint8_t> bytes = read_table(path, table, file_size);
  DbfReader dbf(bytes.data(), bytes.size(), table, file_size);
  const auto& fields = dbf.Fields();
  std::vector<TFieldType> types;
  for (size_t i = 0; i < fields.size(); ++i) {
    types.push_back(dbf.FieldType(static_cast<int>(i)));
    stage.AddColumn(fields[i].Name, types.back(), types.back() == ftString ? fields[i].Length : 0);
  }
  std::string text;
  for (uint32_t r = 0; r < dbf.RecordCount(); ++r) {
    // Records marked deleted are left out, so the stage can hold fewer records than the table's
    // header counts.
    if (dbf.Deleted(r)) continue;
    for (size_t i = 0; i < fields.size(); ++i) {
      int f = static_cast<int>(i);
      switch (types[i]) {
        case ftString:
          dbf.GetText(r, f, text);
          stage.Text(text.data(), text.size());
          break;
        case ftInteger: {
          int64_t v;
          if (dbf.GetInteger(r, f, v))
            stage.Integer(v);
          else
            stage.Null();
          break;
        }
        case ftFloat: {
          double v;
          if (dbf.GetNumber(r, f, v))
            stage.Number(v);
          else
            stage.Null();
          break;
        }
        // What remains is a date, staged as a number because TDateTime is a floating-point day
        // count.
        default: {
          TDateTime v;
          if (dbf.GetDate(r, f, v))
            stage.Number(v);
          else
            stage.Null();
          break;
        }
      }
    }
    stage.EndRecord();
  }
}

// --- the dataset

TADOQuery::TADOQuery(TComponent* owner) : TDataSet(owner) {}

void TADOQuery::Published(TPropList& list) {
  list.Add<TADOQuery>("ConnectionString", &TADOQuery::ConnectionString, &TADOQuery::SetConnectionString);
  list.Add<TADOQuery>(
      "SQL", [](TADOQuery* q) { return q->SQL(); }, [](TADOQuery* q, TStrings* v) { q->SetSQL(v); });
}

// NOLINTNEXTLINE(bugprone-exception-escape): handlers it calls may throw; nothing can take that up here
TADOQuery::~TADOQuery() {
  // Closing must happen here: once the base destructor runs, a virtual call no longer reaches this
  // class's InternalClose.
  Close();
}

// Runs the query into a local stage and derives the field definitions from it. The member stage_
// is set last, so a failure leaves no half-read stage, and the definitions are cleared again.
void TADOQuery::InternalOpen() {
  FieldDefs()->Clear();
  std::string sql = std::string(trim(sql_.Text()));
  if (sql.empty()) DatabaseError("No SQL statement to open");
  if (trim(connection_string_).empty()) DatabaseError("No connection string");

  auto stage = std::make_unique<RecordStage>();
  try {
    std::vector<ConnectionPart> outer = ParseConnectionString(connection_string_);
    std::string odbc = connection_string_;
    if (const std::string* provider = FindConnectionPart(outer, "Provider")) {
      // Comparing just the first seven characters admits versioned names such as "MSDASQL.1".
      if (!SameText(provider->substr(0, 7), "MSDASQL"))
        throw EDatabaseError("Provider '" + *provider + "' is not available; only MSDASQL (ODBC) is");
      if (const std::string* extended = FindConnectionPart(outer, "Extended Properties")) {
        odbc = *extended;
      } else {
        // Without extended properties the remaining parts are the ODBC string:
        // "Provider=MSDASQL.1;DSN=x;UID=u" becomes "DSN=x;UID=u;". Values are quoted anew because
        // parsing removed their quotes.
        odbc.clear();
        for (const ConnectionPart& p : outer)
          if (!SameText(p.Key, "Provider") && !SameText(p.Key, "Persist Security Info"))
            odbc += p.Key + "=" + odbc_value(p.Value) + ";";
      }
    }
    std::string folder = dbase_folder(ParseConnectionString(odbc));
    if (!folder.empty()) {
      std::string table;
      if (!ParseSelectAll(sql, table))
        throw EDatabaseError("A dBase folder answers only \"select * from <table>.dbf\"");
      FetchDbf(folder, ValidateDbfTableName(table), *stage);
    } else {
      FetchOdbc(odbc, sql, *stage);
    }
    for (size_t c = 0; c < stage->Columns().size(); ++c) {
      const RecordStage::Column& col = stage->Columns()[c];
      // The size comes from the stage after the fetch, when the longest text is known; other types
      // pass 0.
      bool fixed = col.Type == ftString || col.Type == ftFixedChar;
      FieldDefs()->Add(col.Name, col.Type, fixed ? stage->FieldSize(c) : 0);
    }
  } catch (const EDatabaseError& e) {
    FieldDefs()->Clear();
    // Raised again through DatabaseError so that the message carries the dataset's name, which the
    // helper functions do not know.
    DatabaseError(e.Message());
  } catch (...) {
    FieldDefs()->Clear();
    throw;
  }
  stage_ = std::move(stage);
}

// Replays the stage into rows_ in the layout CreateFields computed, so it has to run after the
// fields exist. Values come back in the order they were staged: ReadNull first, then one read
// matching the field's type. Skipping or adding a read would shift what follows.
void TADOQuery::InternalLoadRecords() {
  RecordStage& stage = *stage_;
  const auto size = static_cast<size_t>(RecordSize());
  const int count = stage.RecordCount();
  // Zero filling makes each field null until its first byte is set, which is why a null value can
  // simply be skipped. The product is taken in size_t, as 30,000,000 records of 100 bytes exceed
  // an int.
  rows_.assign(size * static_cast<size_t>(count), 0);
  texts_.clear();
  std::vector<size_t> offsets;
  offsets.reserve(FieldCount());
  for (int f = 0; f < FieldCount(); ++f) offsets.push_back(FieldOffset(Fields()->Fields(f)));
  stage.Rewind();
  for (int r = 0; r < count; ++r) {
    uint8_t* record = rows_.data() + size * static_cast<size_t>(r);
    for (int f = 0; f < FieldCount(); ++f) {
      if (stage.ReadNull()) continue;
      const TField* field = Fields()->Fields(f);
      uint8_t* at = record + offsets[static_cast<size_t>(f)];
      at[0] = 1;
      ++at;
      switch (field->DataType()) {
        case ftSmallint: {
          auto v = static_cast<int16_t>(stage.ReadInteger());
          std::memcpy(at, &v, 2);
          break;
        }
        case ftWord:
        case ftBoolean: {
          auto v = static_cast<uint16_t>(stage.ReadInteger());
          std::memcpy(at, &v, 2);
          break;
        }
        case ftInteger:
        case ftAutoInc: {
          auto v = static_cast<int32_t>(stage.ReadInteger());
          std::memcpy(at, &v, 4);
          break;
        }
        case ftLargeint: {
          int64_t v = stage.ReadInteger();
          std::memcpy(at, &v, 8);
          break;
        }
        case ftString:
        case ftFixedChar: {
          std::string_view text = stage.ReadText();  // fits: the field was sized by the longest text
          std::memcpy(at, text.data(), text.size());
          break;
        }
        case ftMemo:
        case ftFmtMemo:
        case ftWideString:
        case ftBlob: {
          std::string_view text = stage.ReadText();
          // The handle is the index the text is about to get in texts_, so it must be taken before
          // the text is added.
          auto handle = static_cast<uint32_t>(texts_.size());
          texts_.emplace_back(text);
          std::memcpy(at, &handle, 4);
          break;
        }
        default: {
          double v = stage.ReadNumber();
          std::memcpy(at, &v, 8);
          break;
        }
      }
    }
  }
  record_count_ = count;
  // The rows now hold the data, so the stage is freed instead of keeping a second copy while the
  // dataset is open.
  stage_.reset();
}

// Also runs when loading fails halfway, so it copes with a stage still present and rows partly
// filled. The shrink asks for the row memory back, since clear alone keeps the capacity.
void TADOQuery::InternalClose() {
  stage_.reset();
  rows_.clear();
  rows_.shrink_to_fit();
  texts_.clear();
  record_count_ = 0;
}

// The index counts from 0 and is not checked. The pointer holds until rows_ changes at the next
// close or load.
const uint8_t* TADOQuery::GetRecordData(int index) const {
  return rows_.data() + static_cast<size_t>(index) * static_cast<size_t>(RecordSize());
}

// Edit and Append still work on the base class's buffer; the refusal comes at Post, which leaves
// the dataset in its edit state until Cancel or Close.
void TADOQuery::PostRecord(int, const uint8_t*) {
  DatabaseError("The query's records are read-only");
}

uint32_t TADOQuery::StoreText(const std::string&) {
  DatabaseError("The query's records are read-only");
}

// An unknown handle raises std::out_of_range rather than reading past the list.
const std::string& TADOQuery::LoadText(uint32_t handle) const {
  return texts_.at(handle);
}

}  // namespace vcl
