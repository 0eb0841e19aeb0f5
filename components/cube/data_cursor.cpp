/*
 * Gathers the records a cube is built from into one engine Dataset, from a class-library dataset
 * or a delimited text file. The cursor works on its own copies of the definitions, taken when it
 * is built, and checks each source against them before reading records. LoadDataSet runs
 * check_fields, picks the columns and calls fill; ImportFile settles the column names with the
 * text helpers at the top and hands the rest of the stream to import_csv. The first load fixes the
 * record layout, and later loads go into the same Dataset.
 */
#include "components/cube/data_cursor.h"

#include <cstring>
#include <fstream>
#include <set>

#include "components/base/exceptions.h"
#include "components/base/stopwatch.h"
#include "components/cube/vcl_dataset.h"
#include "olap/store/csv.h"
#include "olap/store/limits.h"
#include "tekvar/layout.h"
#include "tekvar/scalar_types.h"
#include "vcl/rtl/exceptions.h"

namespace Quorincube {

namespace {

uint32_t g_read_limit = 0xFFFFFFFFu;

constexpr size_t kMaxNames = 192;
constexpr size_t kMaxHeaderChars = 8192;

// The name of the encoding of a file whose text is UTF-16 or UTF-32 (by its byte-order mark, or by zero bytes among
// its first characters, which no 8-bit text holds), or null. The import reads 8-bit text: such a file would read
// as names and values full of zero bytes. The file is left at its start.
const char* wide_text_encoding(std::streambuf& in) {
  char head[256];
  const std::streamsize got = in.sgetn(head, sizeof head);
  in.pubseekpos(0, std::ios::in);
  const auto starts = [&](const char* mark, std::streamsize length) {
    return got >= length && std::memcmp(head, mark, size_t(length)) == 0;
  };
  // NOLINTNEXTLINE(bugprone-string-literal-with-embedded-nul): the marks are compared by their explicit length
  if (starts("\xFF\xFE\0\0", 4) || starts("\0\0\xFE\xFF", 4)) return "UTF-32";
  // The UTF-32 test has to come first: FF FE 00 00 also begins with the UTF-16 mark FF FE and
  // would get the wrong name here.
  if (starts("\xFF\xFE", 2) || starts("\xFE\xFF", 2)) return "UTF-16";
  // Unmarked UTF-16 shows by its zero bytes: "a;" is 61 00 3B 00 in little-endian order. Only the
  // bytes really read are searched, not the unset rest of the buffer.
  if (std::memchr(head, 0, size_t(got))) return "UTF-16 or UTF-32";
  return nullptr;
}

// Many programs begin a UTF-8 text file with a byte-order mark; it belongs to no name and no value.
void skip_byte_order_mark(std::streambuf& in) {
  using traits = std::streambuf::traits_type;
  if (in.sgetc() != 0xEF) return;
  in.sbumpc();
  if (in.sgetc() == 0xBB) {
    in.sbumpc();
    if (in.sgetc() == 0xBF) {
      in.sbumpc();
      return;
    }
    // After EF BB and a different third byte, this steps back over BB and the call below steps
    // back over EF, so the text starts at its first byte again. If that last step fails, the
    // position is set to 0 instead.
    in.sungetc();
  }
  if (in.sungetc() == traits::eof()) in.pubseekpos(0, std::ios::in);
}

// The header line without its line end, read a character at a time: a line longer than kMaxHeaderChars is
// refused as soon as it is, so a file of one endless line costs no more than the limit.
std::string read_header_line(std::streambuf& in) {
  using traits = std::streambuf::traits_type;
  std::string line;
  for (int c = in.sbumpc(); c != traits::eof() && c != '\n'; c = in.sbumpc()) {
    if (line.size() > kMaxHeaderChars) throw EOLAPResError(msg_imported_struct_invalid);  // room for a CR only
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kMaxHeaderChars) throw EOLAPResError(msg_imported_struct_invalid);
  return line;
}

VXOLAP::GroupAggregatorID pregroup_id(TFactPreGroupID type) {
  switch (type) {
    case fpg_MIN: return VXOLAP::group_agg_min;
    case fpg_MAX: return VXOLAP::group_agg_max;
    case fpg_AVG: return VXOLAP::group_agg_avg;
    case fpg_COUNT: return VXOLAP::group_agg_count;
    default: return VXOLAP::group_agg_sum;
  }
}

// The dataset field name a source name reads from, through the field map.
std::string mapped_name(const std::string& source, vcl::TStrings* map) {
  if (map == nullptr) return source;
  for (int i = 0; i < map->Count(); ++i) {
    // The part before the first '=' must equal the whole source name, and the first such line
    // wins: with "City=Town", "City" gives "Town" while "Cit" stays "Cit".
    const std::string line = map->Strings(i);
    const size_t equals = line.find('=');
    if (equals != std::string::npos && line.compare(0, equals, source) == 0) return line.substr(equals + 1);
  }
  return source;
}

vcl::TField* source_field(vcl::TDataSet* dataset, const std::string& source, vcl::TStrings* map) {
  return dataset->FindField(mapped_name(source, map));
}

// Keeps the dataset's controls disabled and closes it again when the cursor opened it.
class c_save_ds_state {
 public:
  explicit c_save_ds_state(vcl::TDataSet* dataset) : dataset_(dataset) {
    dataset_->DisableControls();
    // A closed dataset may have no fields yet, and check_fields needs them, so it is opened at
    // once. With fields already present, opening waits until the definitions have passed the
    // checks.
    if (dataset_->FieldCount() == 0) open();
  }
  ~c_save_ds_state() {
    if (close_ && dataset_->Active()) dataset_->Close();
    dataset_->EnableControls();
  }
  void open() {
    if (dataset_->Active()) return;
    dataset_->Open();
    close_ = true;
  }
  c_save_ds_state(const c_save_ds_state&) = delete;
  c_save_ds_state& operator=(const c_save_ds_state&) = delete;

 private:
  vcl::TDataSet* dataset_;
  bool close_ = false;
};

// Names without empties and repeats, in first-seen order.
class name_list_t {
 public:
  explicit name_list_t(size_t max) : max_(max) {}
  // False means the name was not stored: it is empty, a repeat, or the list is full. fill relies
  // on this to keep its aggregator ids in step with the names.
  bool add(const std::string& name) {
    if (name.empty() || names_.size() >= max_ || seen_.count(name)) return false;
    seen_.insert(name);
    names_.push_back(name);
    return true;
  }
  bool contains(const std::string& name) const { return seen_.count(name) != 0; }
  bool full() const { return names_.size() >= max_; }
  const std::vector<std::string>& names() const { return names_; }

 private:
  size_t max_;
  std::vector<std::string> names_;
  std::set<std::string> seen_;
};

// One field of delimited text starting at `pos`; `pos` ends on the ';' after it or at the end.
std::string take_field(std::string_view line, size_t& pos) {
  std::string out;
  if (pos < line.size() && line[pos] == '"') {
    ++pos;
    while (pos < line.size()) {
      if (line[pos] == '"') {
        // For "a""b";c the quotes at 2 and 3 become one, the quote at 5 closes the field, and the
        // result is a"b with pos at 6, on the ';'. A quote that never closes takes the rest of the
        // line.
        if (pos + 1 < line.size() && line[pos + 1] == '"') {
          out += '"';
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      out += line[pos++];
    }
    while (pos < line.size() && line[pos] != ';') ++pos;  // text after the closing quote is ignored
    return out;
  }
  const size_t end = std::min(line.find(';', pos), line.size());
  out.assign(line.substr(pos, end - pos));
  pos = end;
  return out;
}

}  // namespace

void set_cube_data_capacity(uint32_t limit) {
  g_read_limit = limit;
}
uint32_t cube_data_capacity() {
  return g_read_limit;
}

std::vector<std::string> split_delimited_names(std::string_view line, size_t max_names) {
  name_list_t names(max_names);
  size_t pos = 0;
  while (pos < line.size() && !names.full()) {
    std::string name = take_field(line, pos);
    // An empty field ends the list, so a;b;;c gives a and b. A repeat is skipped without ending
    // it: a;a;b gives a and b too.
    if (name.empty()) break;
    names.add(name);
    if (pos < line.size()) ++pos;  // the ';'
  }
  return names.names();
}

std::string quote_delimited_name(const std::string& name) {
  // Mirrors what take_field treats as special: a;b becomes "a;b" and "x becomes """x", while x"y
  // goes out unchanged because a quote matters only at the start.
  if (name.empty() || (name[0] != '"' && name.find(';') == std::string::npos)) return name;
  std::string out = "\"";
  for (char character : name) {
    if (character == '"') out += '"';
    out += character;
  }
  out += '"';
  return out;
}

// ---- data_cursor_t ----

void data_cursor_t::notify_cursor_t::changed(vcl::TComponent*, uint32_t bits) {
  // Throwing from the notice that comes before a change stops that change. Removing a derived fact
  // announces only nb_fact_definition, afterwards, so it passes.
  if (bits == nb_definition) throw OLAPException("You can not modify dims or facts when TQuorinCursor created");
}

data_cursor_t::data_cursor_t(const TCubeDims* dims, const TCubeFacts* facts, notify_chain_t* chain,
                             std::string cube_name, bool pregrouping)
    : dims_(nullptr, nullptr), facts_(nullptr, nullptr), cube_name_(std::move(cube_name)), pregrouping_(pregrouping) {
  dims_.Assign(const_cast<TCubeDims*>(dims));
  facts_.Assign(const_cast<TCubeFacts*>(facts));
  // The field index follows the sorted names, not the order of the definitions. A string list
  // honours its duplicates setting only while sorted, so both are set before the first Add.
  fields_.SetSorted(true);
  fields_.SetDuplicates(vcl::dupIgnore);
  for (int i = 0; i < dims_.Count(); ++i) {
    TCubeDim* dim = dims_.Items(i);
    const std::string& name = dim->Modifier() != mt_none ? dim->SrcName() : dim->FieldName();
    if (!name.empty()) fields_.Add(name);
  }
  for (int i = 0; i < facts_.Count(); ++i) {
    TCubeFact* fact = facts_.Items(i);
    if (fact->is_plain() && !fact->SrcName().empty()) fields_.Add(fact->SrcName());
  }
  if (chain) chain->add(&item_);
}

data_cursor_t::~data_cursor_t() {
  dataset_ = nullptr;
}

TOLAPFieldType data_cursor_t::FieldType(int index) {
  const std::string name = FieldName(index);
  if (TCubeDim* dim = dims_.Find(name, false)) return dim->get_f_type();
  if (facts_.Find(name, false)) return oft_Currency;
  throw EOLAPResError(msg_field_not_found, {name});
}

uint32_t data_cursor_t::RecordCount() {
  return dataset_ ? static_cast<uint32_t>(dataset_->count()) : 0;
}

VXOLAP::Dataset* data_cursor_t::GetDataset() {
  if (RecordCount() == 0) throw EOLAPResError(msg_cursor_no_data);
  return dataset_.get();
}

TCubeDim* data_cursor_t::base_of(TCubeDim* dim) const {
  if (TCubeDim* base = dims_.Find(dim->SrcName(), false)) return base;
  throw EOLAPResError(msg_field_not_found, {dim->SrcName()});
}

void data_cursor_t::check_fields(vcl::TDataSet* dataset, vcl::TStrings* map) {
  if (fields_.Count() == 0) throw EOLAPResError(msg_cube_no_fields);
  // Sources of the dimensions without a modifier, no two of which may share one. Derived
  // dimensions stay out of the set, since several splits may use the same base.
  std::set<std::string> sources;
  for (int i = 0; i < dims_.Count(); ++i) {
    TCubeDim* dim = dims_.Items(i);
    if (dim->FieldName().empty()) throw EOLAPResError(msg_empty_field_name, {i, cube_name_, std::string("->Dims")});
    std::string source = dim->source_name();
    if (source.empty()) throw EOLAPResError(msg_dimension_no_source, {dim->FieldName()});
    if (dim->Modifier() != mt_none) {
      // A derived dimension names its base by field name, so the base's source is what the dataset
      // must hold: a year split with SrcName "Day" is checked against the column that "Day" reads.
      if (TCubeDim* base = dims_.Find(source, false)) source = base->source_name();
    } else if (!sources.insert(source).second) {
      throw EOLAPResError(msg_base_dimension_exists, {source});
    }
    vcl::TField* field = source_field(dataset, source, map);
    if (field == nullptr) throw EOLAPResError(msg_cube_field_not_in_dataset, {source});
    const int category = FieldCategory(field->DataType());
    if (category == 5)
      throw EOLAPResError(msg_dataset_field_unsupported, {source, static_cast<int>(field->DataType())});
    if (dim->Modifier() >= mt_y_split && dim->Modifier() <= mt_d_split && category != 3)
      throw EOLAPResError(msg_field_type_incorrect, {field->FieldName()});
  }
  for (int i = 0; i < facts_.Count(); ++i) {
    TCubeFact* fact = facts_.Items(i);
    if (fact->Modifier() != fam_NONE || !fact->Formula().empty()) continue;
    if (fact->FieldName().empty()) throw EOLAPResError(msg_empty_field_name, {i, cube_name_, std::string("->Facts")});
    if (fact->SrcName().empty()) throw EOLAPResError(msg_fact_no_source, {fact->FieldName()});
    vcl::TField* field = source_field(dataset, fact->SrcName(), map);
    if (field == nullptr) throw EOLAPResError(msg_cube_field_not_in_dataset, {fact->SrcName()});
    const int category = FieldCategory(field->DataType());
    if (category == 5)
      throw EOLAPResError(msg_dataset_field_unsupported, {fact->SrcName(), static_cast<int>(field->DataType())});
    if (category != 4) throw EOLAPResError(msg_field_type_incorrect, {field->FieldName()});
    if (fact->AggrID() == fa_NONE) throw EOLAPResError(msg_fact_bad_aggregator, {field->FieldName()});
    if (dims_.Find(fact->SrcName(), false)) throw EOLAPResError(msg_field_both_dimension_and_fact, {fact->SrcName()});
  }
}

void data_cursor_t::LoadDataSet(vcl::TDataSet* dataset, vcl::TStrings* field_map) {
  if (dataset == nullptr) throw EOLAPResError(msg_cube_no_dataset);
  if (facts_.Count() == 0) throw EOLAPResError(msg_cube_no_facts);
  if (dims_.Count() == 0) throw EOLAPResError(msg_cube_no_dimensions);
  call_engine([&] { read_dataset(dataset, field_map); });
}

void data_cursor_t::read_dataset(vcl::TDataSet* dataset, vcl::TStrings* map) {
  c_save_ds_state guard(dataset);
  check_fields(dataset, map);

  std::vector<VXOLAP::VCLDataSet::field_t> columns;
  std::set<std::string> taken;  // each dataset field once
  auto take = [&](const std::string& source, TOLAPFieldType type) {
    vcl::TField* field = source_field(dataset, source, map);
    if (field == nullptr) throw EOLAPResError(msg_cube_field_not_in_dataset, {source});
    if (!taken.insert(field->FieldName()).second) return;
    columns.emplace_back(field, source, type, false);
  };
  for (int i = 0; i < dims_.Count(); ++i) {
    TCubeDim* dim = dims_.Items(i);
    // Switching to the base makes a date and its year and month splits ask for one column, which
    // take adds once. A SrcName that matches no dimension ends the load here.
    if (dim->Modifier() != mt_none) dim = base_of(dim);
    take(dim->source_name(), dim->get_f_type());
  }
  for (int i = 0; i < facts_.Count(); ++i) {
    TCubeFact* fact = facts_.Items(i);
    if (fact->is_plain()) take(fact->SrcName(), oft_None);  // a fact keeps its field's own type
  }

  // Does nothing when the dataset is open already. The definitions have passed check_fields by
  // now, so a wrong one is reported without opening a dataset that already had its fields.
  guard.open();
  {
    nucla::PTDirectSmartPtr<VXOLAP::VCLDataSet> source(new VXOLAP::VCLDataSet(dataset, columns));
    fill(*source);
  }
  // Dimensions without a type take that of their dataset field, so that FieldType can report it.
  // This has to happen before guard closes the dataset, because fields created on opening vanish
  // on closing.
  for (int i = dims_.Count() - 1; i >= 0; --i) {
    TCubeDim* dim = dims_.Items(i);
    if (dim->Modifier() != mt_none || dim->get_f_type() != oft_None) continue;
    if (vcl::TField* field = source_field(dataset, dim->source_name(), map))
      dim->set_f_type(TCubeDim::FieldType2OLAPType(field->DataType(), true));
  }
}

void data_cursor_t::fill(LMXDataSet& source) {
  if (!dataset_) {
    if (pregrouping_) {
      name_list_t names(VXOLAP::kMaxFacts + 1);
      std::vector<VXOLAP::GroupAggregatorID> ids;
      for (int i = 0; i < facts_.Count(); ++i) {
        TCubeFact* fact = facts_.Items(i);
        // Plain facts may share one source; it is pre-grouped once, by the PreGroupType of the
        // first. An id is added only along with its name, so both lists keep the same order.
        if (fact->is_plain() && names.add(fact->SrcName())) ids.push_back(pregroup_id(fact->PreGroupType()));
      }
      std::vector<const char*> list;
      for (const auto& name : names.names()) list.push_back(name.c_str());
      // The list is passed without a count, and the empty name marks its end. name_list_t stores
      // no empty names, so the list can't end early.
      list.push_back("");
      dataset_ = new VXOLAP::Dataset(source.record_type(), list.data(), ids.data(), nullptr);
    } else {
      dataset_ = new VXOLAP::Dataset(source.record_type(), nullptr, nullptr, nullptr);
    }
  }
  const uint32_t held = static_cast<uint32_t>(dataset_->count());
  const uint32_t limit = cube_data_capacity();
  // The cap counts what earlier loads brought: with a limit of 1000 and 400 records held, load is
  // given 600. The test also keeps the unsigned subtraction from wrapping.
  if (held < limit) {
    TStopwatchGuard watch(swe_read_dataset, nullptr);
    dataset_->load(source, limit - held);
    watch.stop();
  }
}

void data_cursor_t::ImportFile(const char* path, int flags) {
  call_engine([&] {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw vcl::EFOpenError("Cannot open file " + std::string(path));
    if (const char* encoding = wide_text_encoding(*file.rdbuf()))
      throw vcl::EReadError("Cannot import file " + std::string(path) + ": it is " + encoding +
                            " text, and delimited text is read as UTF-8");
    name_list_t names(kMaxNames);
    skip_byte_order_mark(*file.rdbuf());
    if (flags & df_header_row) {
      const std::string line = read_header_line(*file.rdbuf());
      for (const auto& name : split_delimited_names(line, kMaxNames)) names.add(name);
      const auto& header = names.names();
      // Each column must match a dimension or fact, and derived ones are refused. The loop runs
      // backwards, so of several bad names the last is the one reported.
      for (size_t i = header.size(); i-- > 0;) {
        const std::string& name = header[i];
        TCubeDim* dim = dims_.Find(name, false);
        TCubeFact* fact = facts_.Find(name, false);
        if ((dim && dim->Modifier() != mt_none) || (fact && fact->is_derived()))
          throw EOLAPResError(msg_imported_struct_invalid);
        if (!dim && !fact) throw EOLAPResError(msg_field_not_found, {name});
      }
    }
    // An empty first line yields no names even when df_header_row is set, and the file is then
    // treated as one without a header.
    const bool header = !names.names().empty();
    auto need = [&](const std::string& source) {
      if (header) {
        if (!names.contains(source)) throw EOLAPResError(msg_imported_struct_invalid);
      } else {
        // Without a header the columns are taken in the order of the definitions, dimensions first
        // and plain facts after. A source used twice takes up one column.
        names.add(source);
      }
    };
    for (int i = 0; i < dims_.Count(); ++i) need(dims_.Items(i)->source_name());
    for (int i = 0; i < facts_.Count(); ++i)
      if (facts_.Items(i)->is_plain()) need(facts_.Items(i)->SrcName());

    if (!dataset_) {
      tekvar::SLayout layout;
      for (const auto& name : names.names()) {
        if (TCubeDim* dim = dims_.Find(name, false)) {
          TOLAPFieldType type = dim->get_f_type();
          // Text carries no type of its own, so an untyped dimension is read as a string. Its copy
          // in dims_ keeps oft_None, unlike after LoadDataSet.
          if (type == oft_None) type = oft_String;
          layout.add(VXOLAP::olap_type_scalar(type), type == oft_String ? 255 : 0, name);
        } else {
          layout.add(tekvar::kScalarDouble, 0, name);
        }
      }
      dataset_ = new VXOLAP::Dataset(tekvar::SType(std::string_view(), layout), nullptr, nullptr, nullptr);
    }
    VXOLAP::import_csv(*dataset_, file, ';');
  });
}

}  // namespace Quorincube
