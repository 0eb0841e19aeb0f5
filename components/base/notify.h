#pragma once
// The change-notification protocol between components. A provider embeds a notify_chain_t; each dependent
// embeds a notify_item_t and joins its provider's chain. Changes travel as a word of change bits (the
// constants below); while a batch is open the bits are OR-ed together and sent once when the last batch
// closes. The same chains form the item tree of a cube file's metadata block.
#include <cstdint>
#include <exception>
#include <string>

#include "components/base/weak_ref.h"
#include "vcl/classes/component.h"
#include "vcl/classes/lists.h"

namespace vcl {
class TReader;
class TWriter;
}  // namespace vcl

namespace Quorincube {

// Change bits. nb_loaded, nb_activate and nb_destroying sent alone are events; every other value is a mask.
enum : uint32_t {
  nb_loaded = 0x0001,
  nb_aggregation = 0x0002,
  nb_dimensions = 0x0004,
  nb_definition = 0x0006,  // dimension set or definition changed, as the field collections send it
  nb_order = 0x0008,
  nb_display = 0x0010,
  nb_visibility = 0x0020,
  nb_facts_rebuilt = 0x0040,
  nb_view_captions = 0x0080,
  nb_column_axis = 0x0100,
  nb_row_axis = 0x0200,
  nb_headings = 0x0380,  // nb_view_captions | nb_column_axis | nb_row_axis: the headings alone, no rebuild
  nb_fact_definition = 0x0400,
  nb_activate = 0x1000,
  nb_batch = 0x2000,
  nb_all = 0x3fff,
  nb_destroying = 0x4000,
  nb_used_facts = 0x8000,
};

class notify_chain_t;

// A dependent's entry in its provider's chain. The slot order is part of the interface: the chart package
// derives its own item class.
class notify_item_t {
 public:
  explicit notify_item_t(vcl::TComponent* component = nullptr, bool stored = false)
      : component(component), stored_flag(stored) {}
  virtual ~notify_item_t() = default;
  notify_item_t(const notify_item_t&) = delete;
  notify_item_t& operator=(const notify_item_t&) = delete;

  virtual void changed(vcl::TComponent* provider, uint32_t bits) = 0;
  // By default a TWRefComponent hears (provider, opRemove) through its notification slot.
  virtual void component_destroying(vcl::TComponent* provider);
  virtual bool stored() { return component != nullptr && stored_flag; }
  // The chain of this item's children in the metadata tree; nil when it has none.
  virtual notify_chain_t* children() { return nullptr; }
  virtual void _read_component(vcl::TReader* reader) { (void)reader; }
  virtual void _write_component(vcl::TWriter* writer) { (void)writer; }
  virtual std::string _get_tag() { return component->ClassName(); }
  virtual bool _is_tag(const std::string& tag) { return !tag.empty() && get_tag() == tag; }
  virtual void _added(notify_chain_t* chain) { (void)chain; }
  virtual void _removed(notify_chain_t* chain) { (void)chain; }
  // Called on an item restored from a cube file once the cube's data is there and before anything activates:
  // raises the component's error for a name or number in what was read that the cube cannot honour.
  virtual void _check_restored() {}
  // What reading this item's data block can change, kept by a cube file's reader before it reads anything of the
  // file and given back when the load is refused. Both run whatever the component's state (the cube closes before
  // it reads a file, so its dependants are inactive then) and while the form is muted as if loading. By default the
  // data block itself; an item overrides them when its block is empty in some state, or when reading a block
  // changes more than the block holds.
  virtual void _save_state(vcl::TWriter* writer) { _write_component(writer); }
  virtual void _restore_state(vcl::TReader* reader) { _read_component(reader); }
  // The state kept by _save_state will not be given back: the load it guarded went through (or never began), or it
  // was refused while the item was outside the form's tree. An item whose _save_state holds on to something until
  // the load ends lets go of it here.
  virtual void _state_dropped(bool went_through) { (void)went_through; }

  std::string get_tag() { return component ? _get_tag() : std::string(); }

  vcl::TComponent* component;
  bool stored_flag;
};

// An item that remembers its chain and leaves it when destroyed.
class notify_self_rem_t : public notify_item_t {
 public:
  using notify_item_t::notify_item_t;
  ~notify_self_rem_t() override;
  void _added(notify_chain_t* chain) override { chain_ = chain; }
  void _removed(notify_chain_t* chain) override {
    if (chain_ == chain) chain_ = nullptr;
  }
  notify_chain_t* chain() const { return chain_; }

 private:
  notify_chain_t* chain_ = nullptr;
};

// What the cube's own item needs of the cube component: reading and writing its data block in a cube file's
// metadata tree.
class cube_item_io_t {
 public:
  virtual ~cube_item_io_t() = default;
  virtual void read_component(vcl::TReader* reader) = 0;
  virtual void write_component(vcl::TWriter* writer) = 0;
  // Gives back what write_component wrote, as it was: unlike a file's block, nothing is reset beyond it.
  virtual void restore_component(vcl::TReader* reader) { read_component(reader); }
};

// The cube's root item of the metadata tree: it hears nothing, its children are the cube's own chain, and its data
// block is the cube's.
class notify_cube_t : public notify_item_t {
 public:
  // REQUIRES: io outlives the item (it is the cube itself).
  notify_cube_t(vcl::TComponent* cube, notify_chain_t* chain, cube_item_io_t* io)
      : notify_item_t(cube, true), chain_(chain), io_(io) {}
  void changed(vcl::TComponent*, uint32_t) override {}
  notify_chain_t* children() override { return chain_; }
  void _read_component(vcl::TReader* reader) override { io_->read_component(reader); }
  void _write_component(vcl::TWriter* writer) override { io_->write_component(writer); }
  void _restore_state(vcl::TReader* reader) override { io_->restore_component(reader); }

 private:
  notify_chain_t* chain_;
  cube_item_io_t* io_;
};

class notify_chain_t {
 public:
  explicit notify_chain_t(vcl::TComponent* owner) : owner(owner) {}
  notify_chain_t(const notify_chain_t&) = delete;
  notify_chain_t& operator=(const notify_chain_t&) = delete;

  // Appends an item not yet in the list, tells it, and asks the owner to hear of its component's destruction.
  void add(notify_item_t* item);
  // Takes an item out (nil-marked while a walk runs).
  void remove_item(notify_item_t* item);
  // Takes out every item of a component.
  void remove(vcl::TComponent* component);
  // Sends at once, or collects while a batch is open.
  void send(uint32_t bits);
  // Calls every item: component_destroying for nb_destroying alone, changed otherwise; nb_batch is stripped.
  void _notify(uint32_t bits);

  int count() const { return items.Count(); }
  notify_item_t* item(int index) const { return static_cast<notify_item_t*>(items.Get(index)); }
  bool contains(const notify_item_t* item) const { return items.IndexOf(const_cast<notify_item_t*>(item)) >= 0; }

  vcl::TList items;
  vcl::TComponent* owner;
  int32_t batch_count = 0;
  uint32_t pending = 0;
  bool notifying = false;
  bool needs_pack = false;

 private:
  int depth_ = 0;  // nested walks; the list is packed when the outermost ends
};

// A scoped batch of a chain: opening ORs `bits` (normally the batch marker) into the pending bits, closing the
// last batch sends what was collected. Closing twice does nothing.
class notify_upd {
 public:
  explicit notify_upd(notify_chain_t& chain, uint32_t bits = nb_batch) : chain_(&chain) { start(bits); }
  // A listener's error while the batch closes reaches whoever closed it; while another error is already
  // unwinding through the batch's scope it is dropped, since a second one in flight would end the program.
  ~notify_upd() noexcept(false);
  notify_upd(const notify_upd&) = delete;
  notify_upd& operator=(const notify_upd&) = delete;
  void start(uint32_t bits = nb_batch);
  void stop();

 private:
  notify_chain_t* chain_;
  bool open_ = false;
  int unwinding_ = std::uncaught_exceptions();
};

// True while the component or any component up its owner chain is loading from a stream.
bool is_loading(const vcl::TComponent* component);

}  // namespace Quorincube
