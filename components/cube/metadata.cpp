#include "components/cube/metadata.h"

#include <algorithm>
#include <cstring>

#include "components/base/exceptions.h"
#include "components/cube/quorin_cube.h"

namespace Quorincube {

namespace {

constexpr char kMagic[4] = {'Q', 'C', 'M', 'D'};
constexpr int32_t kFormatVersion = 1001;

void replace_all(uint8_t* data, size_t size, const char* from, const char* to, size_t n) {
  uint8_t* end = data + size;
  for (uint8_t* p = data; static_cast<size_t>(end - p) >= n;) {
    void* hit = memmem(p, static_cast<size_t>(end - p), from, n);
    if (!hit) return;
    std::memcpy(hit, to, n);
    p = static_cast<uint8_t*>(hit) + n;
  }
}

[[noreturn]] void raise_bad_metadata() {
  throw OLAPException("The stream doesn't contain proper cube metadata!");
}

}  // namespace

// ---- CMetaWriter ----

CMetaWriter::CMetaWriter(TQuorinCube* cube) : cube_(cube) {}
CMetaWriter::~CMetaWriter() = default;

void CMetaWriter::write_item(notify_item_t* item, Quorinutils::writer_t& parent) {
  if (!item->component) return;
  Quorinutils::tmp_writer_t data;
  if (item->stored()) item->_write_component(data.filer());
  parent.filer()->WriteString(item->get_tag());
  parent.write(item->component->Name(), data);
  notify_chain_t* children = item->children();
  int32_t expected = 0;
  for (int i = 0; children && i < children->count(); ++i)
    if (notify_item_t* child = children->item(i); child && child->stored()) ++expected;
  parent.filer()->WriteInteger(expected);
  int32_t written = 0;
  for (int i = 0; children && i < children->count(); ++i) {
    notify_item_t* child = children->item(i);
    if (!child || !child->stored()) continue;
    write_item(child, parent);
    ++written;
  }
  if (written != expected)
    throw OLAPException("Error on writing meta data: stored component count not equal to expected.");
}

uint32_t CMetaWriter::length() {
  memory_ = std::make_unique<vcl::TMemoryStream>();
  memory_->WriteBuffer(kMagic, 4);
  Quorinutils::writer_t out(memory_.get());
  out.filer()->WriteInteger(kFormatVersion);
  Quorinutils::tmp_writer_t info;
  info.filer()->WriteBoolean(packed_);
  out.write("info", info);
  Quorinutils::tmp_writer_t object;
  notify_cube_t root(cube_, &cube_->chain, cube_);
  write_item(&root, object);
  out.write("cube object", object);
  out.filer()->FlushBuffer();
  return static_cast<uint32_t>(memory_->Size());
}

nucla::raw_ostream& CMetaWriter::write(nucla::raw_ostream& stream) {
  if (!memory_) length();
  return stream.write(memory_->Memory(), static_cast<size_t>(memory_->Size()));
}

// ---- CMetaReader ----

CMetaReader::CMetaReader(TQuorinCube* cube) : cube_(cube) {}
CMetaReader::~CMetaReader() {
  drop_state();
}

nucla::raw_istream& CMetaReader::read(nucla::raw_istream& stream, uint32_t length) {
  if (length == 0) return stream;
  memory_ = std::make_unique<vcl::TMemoryStream>();
  // The length comes from the file: memory grows with the bytes that really arrive, never ahead of them.
  char chunk[65536];
  for (uint32_t left = length; left > 0;) {
    const uint32_t want = std::min<uint32_t>(left, sizeof chunk);
    stream.read(chunk, want);
    const size_t got = stream.gcount();
    memory_->WriteBuffer(chunk, static_cast<int64_t>(got));
    if (got != want) raise_bad_metadata();
    left -= want;
  }
  if (length < 4 || std::memcmp(memory_->Memory(), kMagic, 4) != 0) raise_bad_metadata();
  try {
    parse();
  } catch (const vcl::EReadError& e) {
    throw OLAPException("Error reading matadata from stream: %s", {e.Message()});
  } catch (const vcl::Exception&) {
    throw;
  } catch (const std::exception& e) {
    throw OLAPSTDException(e, "Error reading matadata from stream: %s");
  }
  return stream;
}

void CMetaReader::parse() {
  memory_->SetPosition(4);
  Quorinutils::reader_t reader(memory_.get());
  version_ = reader.filer()->ReadInteger();
  std::string name = "info";
  const int32_t info_size = reader.read_block_size(name);
  const int64_t after_info = memory_->Position() + info_size;
  if (info_size > 0) packed_ = reader.filer()->ReadBoolean();  // nothing is ever packed: the flag changes nothing
  memory_->SetPosition(after_info);

  replace_all(static_cast<uint8_t*>(memory_->Memory()), static_cast<size_t>(memory_->Size()), "dht_standart",
              "dht_standard", 12);
  replace_all(static_cast<uint8_t*>(memory_->Memory()), static_cast<size_t>(memory_->Size()),
              "TQuorinViewTQuorinCubeLite", "TQuorinViewTQuorinGrid\0\0\0\0", 26);

  name = "cube object";
  const int32_t size = reader.read_block_size(name);
  if (size == 0) return;
  Quorinutils::tmp_reader_t block;
  block.copy_from(reader, size);
  const std::string tag = block.read_str();
  notify_cube_t root(cube_, &cube_->chain, cube_);
  if (!root._is_tag(tag)) throw OLAPException("Error reading metadata: unexpected object '%s'", {tag});
  try {
    read_item(block, &root, 0);
  } catch (...) {
    chain_.remove_item(&root);
    throw;
  }
  chain_.remove_item(&root);
}

bool CMetaReader::matched(const notify_item_t* item) const {
  return chain_.contains(item) || std::find(matched_.begin(), matched_.end(), item) != matched_.end();
}

void CMetaReader::restore(notify_item_t* item) {
  if (chain_.contains(item)) return;
  chain_.add(item);
  auto* weak = dynamic_cast<TWRefComponent*>(item->component);
  restored_.push_back({item, weak ? TWeakRefProxy(weak->weak_block()) : TWeakRefProxy(), weak != nullptr});
}

void CMetaReader::keep_state() {
  drop_state();
  saved_ = save_tree();
}

void CMetaReader::keep_closed_state() {
  closed_ = save_tree();
}

std::vector<CMetaReader::saved_t> CMetaReader::save_tree() {
  std::vector<saved_t> into;
  notify_cube_t root(cube_, &cube_->chain, cube_);
  save_item(&root, true, 0, into);
  return into;
}

void CMetaReader::take_user_edits() {
  if (closed_.empty()) return;
  std::vector<saved_t> closed;
  closed.swap(closed_);
  if (saved_.empty()) return;  // given back already
  auto same = [](vcl::TMemoryStream& a, vcl::TMemoryStream& b) {
    return a.Size() == b.Size() && std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.Size())) == 0;
  };
  auto find = [](std::vector<saved_t>& list, const notify_item_t* item) -> saved_t* {
    for (saved_t& entry : list)
      if (entry.owner.item == item) return &entry;
    return nullptr;
  };
  for (saved_t& now : save_tree()) {
    const saved_t* at_close = find(closed, now.owner.item);
    if (at_close && alive(at_close->owner) && same(*at_close->definitions, *now.definitions)) continue;
    // Changed since the cube closed, or a component that joined the form meanwhile: kept as it is now, in the
    // order the tree gives (a new component comes after the one it depends on).
    if (saved_t* before = find(saved_, now.owner.item))
      *before = std::move(now);
    else
      saved_.push_back(std::move(now));
  }
}

void CMetaReader::save_item(notify_item_t* item, bool root, int depth, std::vector<saved_t>& into) {
  if (!item || !item->component || depth >= kMaxDepth) return;
  for (const saved_t& saved : into)
    if (saved.owner.item == item && !root) return;  // an item that two chains hold is kept once
  auto definitions = std::make_unique<vcl::TMemoryStream>();
  {
    vcl::TWriter writer(definitions.get(), 4096);
    item->_save_state(&writer);
    writer.FlushBuffer();
  }
  auto* weak = dynamic_cast<TWRefComponent*>(item->component);
  restored_t owner{root ? nullptr : item, weak ? TWeakRefProxy(weak->weak_block()) : TWeakRefProxy(), weak != nullptr};
  into.push_back({std::move(owner), std::move(definitions)});
  notify_chain_t* children = item->children();
  for (int i = 0; children && i < children->count(); ++i) save_item(children->item(i), false, depth + 1, into);
}

void CMetaReader::collect_items(notify_item_t* item, std::vector<notify_item_t*>& items, int depth) {
  if (!item || depth >= kMaxDepth || std::find(items.begin(), items.end(), item) != items.end()) return;
  items.push_back(item);
  notify_chain_t* children = item->children();
  for (int i = 0; children && i < children->count(); ++i) collect_items(children->item(i), items, depth + 1);
}

void CMetaReader::roll_back() noexcept {
  if (saved_.empty()) return;  // nothing kept, or already given back
  std::vector<saved_t> saved;
  saved.swap(saved_);
  // Only items still in the tree: a component destroyed since its state was kept (a background load lets the
  // application run meanwhile) took its item out of its provider's chain.
  std::vector<notify_item_t*> present;
  notify_cube_t tree(cube_, &cube_->chain, cube_);
  collect_items(&tree, present, 0);
  for (saved_t& entry : saved) {
    if (!entry.owner.item || std::find(present.begin(), present.end(), entry.owner.item) != present.end()) continue;
    // Left the form's tree: nothing to give back to it, but a component that lives on hears that it is over.
    if (entry.owner.tracked && alive(entry.owner)) {
      try {
        entry.owner.item->_state_dropped(false);
      } catch (...) {  // NOLINT(bugprone-empty-catch): the load's own error is the one to report
      }
    }
    entry.owner.tracked = true;  // with an empty reference: dead from here on
    entry.owner.component = TWeakRefProxy();
  }
  // Muted as while a form loads: every handler of the cube, slice, view, grid and chart waits while its component
  // or the cube loads, so no dependant acts on a half-restored form.
  std::vector<vcl::TComponent*> muted;
  auto mute = [&muted](vcl::TComponent* component) {
    if (!component || component->ComponentState().Contains(vcl::csLoading)) return;
    component->SetStateFlag(vcl::csLoading, true);
    muted.push_back(component);
  };
  mute(cube_);
  for (const saved_t& entry : saved)
    if (entry.owner.item && alive(entry.owner)) mute(entry.owner.item->component);
  // Parents first: a dependant's state is given back after its provider's, so nothing of the provider's
  // restore can change it afterwards.
  for (const saved_t& entry : saved) {
    if ((entry.owner.item && !alive(entry.owner)) || entry.definitions->Size() == 0) continue;
    try {
      entry.definitions->SetPosition(0);
      vcl::TReader reader(entry.definitions.get(), 4096);
      if (entry.owner.item) {
        entry.owner.item->_restore_state(&reader);
      } else {
        notify_cube_t root(cube_, &cube_->chain, cube_);
        root._restore_state(&reader);
      }
    } catch (...) {  // NOLINT(bugprone-empty-catch): the load's own error is the one to report
    }
  }
  for (auto it = muted.rbegin(); it != muted.rend(); ++it) (*it)->SetStateFlag(vcl::csLoading, false);
  try {
    // Every dependant re-links to the restored definitions and shows its inactive state.
    cube_->StateChanged(nb_all);
  } catch (...) {  // NOLINT(bugprone-empty-catch): as above
  }
}

void CMetaReader::drop_state() noexcept {
  closed_.clear();
  if (saved_.empty()) return;
  std::vector<saved_t> saved;
  saved.swap(saved_);
  std::vector<notify_item_t*> present;
  try {
    notify_cube_t tree(cube_, &cube_->chain, cube_);
    collect_items(&tree, present, 0);
  } catch (...) {  // NOLINT(bugprone-empty-catch): only the components known to live are told below
  }
  for (const saved_t& entry : saved) {
    if (!entry.owner.item) continue;
    const bool in_tree = std::find(present.begin(), present.end(), entry.owner.item) != present.end();
    if (!(in_tree ? alive(entry.owner) : entry.owner.tracked && alive(entry.owner))) continue;
    try {
      entry.owner.item->_state_dropped(true);
    } catch (...) {  // NOLINT(bugprone-empty-catch): a component that cannot let go keeps what it held
    }
  }
}

void CMetaReader::activate_restored() {
  // A dead item leaves the list without being told (its _removed would touch freed memory).
  auto drop_dead = [this] {
    for (const restored_t& entry : restored_) {
      if (alive(entry)) continue;
      const int index = chain_.items.IndexOf(entry.item);
      if (index >= 0) chain_.items.Delete(index);
    }
  };
  drop_dead();
  if (chain_.batch_count > 0) {
    chain_.send(nb_activate);
    return;
  }
  // One by one, so that an item whose component an earlier activation destroyed is passed over.
  const std::vector<restored_t> order = restored_;
  for (const restored_t& entry : order) {
    if (!alive(entry) || !chain_.contains(entry.item)) continue;
    entry.item->changed(chain_.owner, nb_activate);
  }
  drop_dead();
}

void CMetaReader::check_restored() {
  const std::vector<restored_t> order = restored_;
  for (const restored_t& entry : order)
    if (alive(entry) && chain_.contains(entry.item)) entry.item->_check_restored();
}

notify_item_t* CMetaReader::find_child(notify_item_t* parent, const std::string& tag) {
  notify_chain_t* children = parent->children();
  for (int i = 0; children && i < children->count(); ++i) {
    notify_item_t* child = children->item(i);
    if (child && child->_is_tag(tag) && !matched(child)) return child;
  }
  return nullptr;
}

void CMetaReader::read_item(Quorinutils::reader_t& in, notify_item_t* item, int depth) {
  if (depth >= kMaxDepth) raise_bad_metadata();
  int32_t size;
  if (version_ > 1000) {
    std::string any;
    size = in.read_block_size(any);
  } else {
    size = in.filer()->ReadInteger();
    if (size < 0 || size > in.remaining()) raise_bad_metadata();
  }
  if (size != 0) {
    Quorinutils::tmp_reader_t data;
    data.copy_from(in, size);
    if (item) {
      // The flag, not stored(): a slice or view restored from the file is still inactive here.
      if (item->stored_flag) item->_read_component(data.filer());
      restore(item);
    }
  }
  const int32_t count = in.filer()->ReadInteger();
  // Every child record takes at least two bytes: a count beyond that cannot be true.
  if (count < 0 || count > in.remaining() / 2) raise_bad_metadata();
  if (item) {
    if (count > 0)
      restore(item);
    else if (size == 0 && !matched(item))
      matched_.push_back(item);
  }
  for (int32_t i = 0; i < count; ++i) {
    const std::string tag = in.read_str();
    read_item(in, item ? find_child(item, tag) : nullptr, depth + 1);
  }
}

}  // namespace Quorincube
