/*
 * Keeps lists of dependent items and delivers change bits to them, at once or gathered into a
 * single walk when the last open batch closes. Items may join or leave while a walk is running:
 * removal then only blanks the slot, and the outermost walk packs the list when it ends.
 */
#include "components/base/notify.h"

#include <exception>

namespace Quorincube {

void notify_item_t::component_destroying(vcl::TComponent* provider) {
  if (auto* receiver = dynamic_cast<TWRefComponent*>(component)) receiver->notification(provider, vcl::opRemove);
}

notify_self_rem_t::~notify_self_rem_t() {
  // This calls back into _removed, which clears chain_.
  if (chain_) chain_->remove_item(this);
}

void notify_chain_t::add(notify_item_t* item) {
  if (!item || contains(item)) return;
  items.Add(item);
  item->_added(this);
  if (owner && item->component) owner->FreeNotification(item->component);
}

void notify_chain_t::remove_item(notify_item_t* item) {
  int index = items.IndexOf(item);
  if (index < 0) return;
  item->_removed(this);
  // Deleting here would shift later items down and make the running walk skip one.
  if (notifying) {
    items.Put(index, nullptr);
    needs_pack = true;
  } else {
    items.Delete(index);
  }
}

void notify_chain_t::remove(vcl::TComponent* component) {
  int index = 0;
  while (index < items.Count()) {
    auto* it = static_cast<notify_item_t*>(items.Get(index));
    if (it && it->component == component) {
      it->_removed(this);
      if (notifying) {
        items.Put(index, nullptr);
      } else {
        items.Delete(index);
        continue;
      }
    }
    ++index;
  }
  needs_pack = true;
}

void notify_chain_t::send(uint32_t bits) {
  if (batch_count < 1)
    _notify(bits);
  else
    pending |= bits;
}

void notify_chain_t::_notify(uint32_t bits) {
  bits &= ~uint32_t(nb_batch);
  if (bits == 0) return;
  if (depth_++ == 0) needs_pack = false;
  notifying = true;
  struct pack_list {
    notify_chain_t* c;
    ~pack_list() {
      // Runs on exceptions too, so a throwing listener cannot leave the chain marked as notifying.
      if (--c->depth_ > 0) return;
      if (c->needs_pack) {
        c->items.Pack();
        c->items.SetCapacity(c->items.Count());
        c->needs_pack = false;
      }
      c->notifying = false;
    }
  } guard{this};
  // The count is taken up front, so items added by a listener wait for the next walk.
  const int item_count = items.Count();
  for (int i = 0; i < item_count && i < items.Count(); ++i) {
    auto* it = static_cast<notify_item_t*>(items.Get(i));
    if (!it) continue;
    if (bits == nb_destroying)
      it->component_destroying(owner);
    else
      it->changed(owner, bits);
  }
}

void notify_upd::start(uint32_t bits) {
  if (open_) return;
  if (chain_->batch_count == 0) chain_->pending = 0;
  ++chain_->batch_count;
  open_ = true;
  chain_->send(bits);
}

notify_upd::~notify_upd() noexcept(false) {
  if (std::uncaught_exceptions() <= unwinding_) {
    stop();
    return;
  }
  try {
    stop();
  } catch (...) {
  }
}

void notify_upd::stop() {
  if (!open_) return;
  // Cleared before sending, so that a listener's exception does not make the destructor close the
  // batch a second time.
  open_ = false;
  if (--chain_->batch_count <= 0) {
    chain_->batch_count = 0;
    uint32_t bits = chain_->pending;
    chain_->pending = 0;
    chain_->_notify(bits);
  }
}

bool is_loading(const vcl::TComponent* component) {
  for (const vcl::TComponent* c = component; c; c = c->Owner())
    if (c->ComponentState().Contains(vcl::csLoading)) return true;
  return false;
}

}  // namespace Quorincube
