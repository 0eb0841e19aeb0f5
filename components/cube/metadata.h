#pragma once
// The metadata block of a cube file: the definitions of the cube and of every component below it (slices, views,
// grids, charts), so that opening a cube file restores a whole pivot. The engine stores it as the file's one
// attribute; CMetaWriter and CMetaReader are its attribute writer and reader.
//
// Block: "QCMD", the format version 1001 (filer integer), block "info" (the packed flag, never set), block
// "cube object" (the cube's item record). Item record: tag (filer string), data block named after the component,
// child count, child records. Format versions up to 1000 have no block name before the data length.
//
// A block read from a file is untrusted: every length is checked against the bytes left before anything is
// allocated, item records nest at most 64 deep, and the cube's data may set only the properties the cube writes
// (Dims, Facts, DataPath, PreGrouping); anything else is skipped as unknown. Names and numbers that refer to the
// cube are checked only once the cube is built (check_restored), before anything activates.
#include <cstdint>
#include <memory>
#include <vector>

#include "components/base/notify.h"
#include "components/base/prop_stream.h"
#include "components/base/weak_ref.h"
#include "olap/store/micro_reader.h"
#include "olap/store/micro_writer.h"
#include "vcl/classes/streams.h"

namespace Quorincube {

class TQuorinCube;

class CMetaWriter : public VXOLAP::MicroAttrWriter {
 public:
  explicit CMetaWriter(TQuorinCube* cube);
  ~CMetaWriter() override;
  // Builds the block and answers its size.
  uint32_t length() override;
  nucla::raw_ostream& write(nucla::raw_ostream& stream) override;

 private:
  void write_item(notify_item_t* item, Quorinutils::writer_t& parent);

  TQuorinCube* cube_;
  std::unique_ptr<vcl::TMemoryStream> memory_;
  bool packed_ = false;
};

class CMetaReader : public VXOLAP::MicroAttrReader {
 public:
  explicit CMetaReader(TQuorinCube* cube);
  ~CMetaReader() override;
  nucla::raw_istream& read(nucla::raw_istream& stream, uint32_t length) override;
  // The restored items: the cube sends them nb_activate once it is built.
  notify_chain_t& chain() { return chain_; }
  // Sends nb_activate to the restored items whose components still live: an application handler (BeforeOpen, say)
  // may destroy a restored component between the restore and the activation.
  void activate_restored();
  // Lets every restored item whose component still lives check what it read against the built cube; the
  // first refusal raises, before anything is activated.
  void check_restored();
  // Keeps what every component of the cube's item tree holds, before the cube closes to read a file: reading one
  // component's block changes its dependants too (a slice's new dimensions rebuild its views'), and a slice holds
  // its filters only while it is active.
  void keep_state();
  // Keeps the state again once the cube has closed for a background load, to tell later what the user changed
  // while the file was on its way.
  void keep_closed_state();
  // Takes what the user changed since keep_closed_state as the state to give back: a component whose state differs
  // from the one it had then is given back as it is now (a title typed while the file came stays), the others as
  // they were before the cube closed. Call it before the file is read; after the first call it does nothing.
  void take_user_edits();
  // Gives every component of the cube's item tree what it held before the file's block was read, parents before
  // their dependants, while the form is muted as if loading; then the form hears once of the whole change. A load
  // that fails anywhere (in the block, in the data, in the checks) leaves the components as they were, inactive.
  // Errors on the way are dropped: the failure being reported is the load's.
  void roll_back() noexcept;
  // Tells every component whose state was kept and not given back that it will not be (the load went through).
  void drop_state() noexcept;
  int32_t version() const { return version_; }

  static constexpr int kMaxDepth = 64;

 private:
  void parse();
  void read_item(Quorinutils::reader_t& reader, notify_item_t* item, int depth);
  notify_item_t* find_child(notify_item_t* parent, const std::string& tag);
  bool matched(const notify_item_t* item) const;
  void restore(notify_item_t* item);
  struct saved_t;
  // `root` is the cube's own (temporary) item.
  void save_item(notify_item_t* item, bool root, int depth, std::vector<saved_t>& into);
  std::vector<saved_t> save_tree();
  // The items of the tree below `item`, each once.
  static void collect_items(notify_item_t* item, std::vector<notify_item_t*>& items, int depth);

  TQuorinCube* cube_;
  std::unique_ptr<vcl::TMemoryStream> memory_;
  std::vector<notify_item_t*> matched_;
  notify_chain_t chain_{nullptr};
  // Each restored item with a weak reference to its component; `tracked` is false for a component that cannot
  // be referenced weakly.
  struct restored_t {
    notify_item_t* item;
    TWeakRefProxy component;
    bool tracked;
  };
  std::vector<restored_t> restored_;
  struct saved_t {
    restored_t owner;  // item is nil for the cube's root item
    std::unique_ptr<vcl::TMemoryStream> definitions;
  };
  std::vector<saved_t> saved_;
  std::vector<saved_t> closed_;  // keep_closed_state's, until take_user_edits
  bool alive(const restored_t& r) const { return !r.tracked || r.component.get() != nullptr; }
  int32_t version_ = 0;
  bool packed_ = false;
};

}  // namespace Quorincube
