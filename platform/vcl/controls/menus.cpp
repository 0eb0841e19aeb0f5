/*
 * Holds the item tree behind popup menus and menu bars, and turns a user's choice into a click.
 * Popup and Open both ask an installed handler, or failing that a menu window, for the chosen
 * item, then post its click to the queue instead of running it at once. Because other code may
 * free menus or items meanwhile, both hold a shared alive_ flag and look pointers up in the tree
 * again before using them. IsShortCut is the keyboard way in: it clicks a matching item directly
 * or calls Open.
 */
#include "vcl/controls/menus.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "vcl/controls/forms.h"
#include "vcl/controls/window.h"

namespace vcl {
namespace {

TPopupHandler& popup_handler() {
  static TPopupHandler handler;
  return handler;
}

// Compares addresses and never reads through item, so it can be asked about an item that may
// already be freed; root must be alive and does not count as its own member.
bool ContainsItem(const TMenuItem* root, const TMenuItem* item) {
  for (int i = 0; i < root->Count(); ++i)
    if (root->Items(i) == item || ContainsItem(root->Items(i), item)) return true;
  return false;
}

}  // namespace

std::string StripHotkey(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // Skips the mark and keeps the character after it: "Save && E&xit" gives "Save & Exit". A lone
    // & at the very end stays.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

TPopupHandler SetPopupHandler(TPopupHandler handler) {
  return std::exchange(popup_handler(), std::move(handler));
}

namespace {
TMenuBarHandler& bar_handler() {
  static TMenuBarHandler handler;
  return handler;
}
}  // namespace

TMenuBarHandler SetMenuBarHandler(TMenuBarHandler handler) {
  return std::exchange(bar_handler(), std::move(handler));
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  // Children are detached first, then the item leaves its parent, so neither side keeps a pointer
  // to it.
  Clear();
  if (parent_) parent_->Remove(this);
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("Menu index out of range");
  return items_[index];
}

void TMenuItem::Add(TMenuItem* item) {
  Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  if (item->parent_) throw EInvalidOperation("Menu inserted twice");
  if (index < 0 || index > Count()) throw EListError("Menu index out of range");
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
}

void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  items_.erase(it);
  item->parent_ = nullptr;
}

void TMenuItem::Clear() {
  while (!items_.empty()) {
    TMenuItem* item = items_.back();
    // Detached before Free, so the item's destructor finds no parent and leaves this list alone.
    Remove(item);
    // Items owned by a component (a form) are freed by their owner.
    if (!item->Owner()) item->Free();
  }
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenuItem* TMenuItem::Find(const std::string& caption) const {
  std::string want = StripHotkey(caption);
  for (TMenuItem* item : items_)
    if (StripHotkey(item->caption_) == want) return item;
  return nullptr;
}

void TMenuItem::Click() {
  if (!enabled_) return;
  if (action_) {
    action_->Execute();
    return;
  }
  if (OnClick) OnClick(this);
}

void TMenuItem::SetAction(TBasicAction* value) {
  if (LinkActionClient(this, this, action_, value)) ActionChanged();
}

void TMenuItem::ActionChanged() {
  auto* a = dynamic_cast<TCustomAction*>(action_);
  if (!a) return;
  caption_ = a->Caption();
  enabled_ = a->Enabled();
  checked_ = a->Checked();
  visible_ = a->Visible();
  hint_ = a->Hint();
  short_cut_ = a->ShortCut();
  image_index_ = a->ImageIndex();
}

void TMenuItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == action_) action_ = nullptr;
}

TMenuItem* TMenuItem::FindShortCut(TShortCut short_cut) {
  // scNone is the default of items without a shortcut, so searching for it would match them. A
  // hidden item rules out its whole branch, as does a disabled one with children; otherwise the
  // first match in depth-first order wins.
  if (short_cut == scNone || !visible_) return nullptr;
  if (items_.empty()) return short_cut_ == short_cut ? this : nullptr;
  if (!enabled_) return nullptr;
  for (TMenuItem* item : items_)
    if (TMenuItem* found = item->FindShortCut(short_cut)) return found;
  return nullptr;
}

char TMenuItem::Accelerator() const {
  for (size_t i = 0; i + 1 < caption_.size(); ++i) {
    if (caption_[i] != '&') continue;
    // A doubled & is plain text and is stepped over as a pair: "R&&D &Log" gives 'l'.
    if (caption_[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(caption_[i + 1])));
  }
  return 0;
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) {}

TPopupMenu::~TPopupMenu() {
  *alive_ = false;
  // The flag outlives the menu through the copies held by Popup and its queued calls, which read
  // false from now on.
  items_->Free();
}

void TPopupMenu::SetPopupComponent(TComponent* value) {
  if (popup_component_ == value) return;
  if (popup_component_) popup_component_->RemoveFreeNotification(this);
  popup_component_ = value;
  if (value) value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == popup_component_) popup_component_ = nullptr;
}

void TPopupMenu::DoPopup(TObject* sender) {
  if (OnPopup) OnPopup(sender);
}

void TPopupMenu::Popup(int x, int y) {
  // Runs before the handler is fetched and the items are shown, so OnPopup can still change both.
  DoPopup(this);
  TPopupHandler handler = popup_handler();  // a copy: the handler may install another
  std::shared_ptr<bool> alive = alive_;     // the menu may be freed while it is open
  TMenuItem* chosen = handler ? handler(this, x, y) : MenuWindowsShown() ? DropDownMenu(items_, x, y) : nullptr;
  // The flag is tested first: once the menu is freed, items_ must not be touched.
  if (!*alive || !chosen || !ContainsItem(items_, chosen) || chosen->Count() > 0) return;
  // The item may be gone by the time the queue runs: look it up again then.
  TPopupMenu* menu = this;
  PostCall([menu, chosen, alive = alive_]() {
    if (*alive && ContainsItem(menu->Items(), chosen) && chosen->Enabled() && chosen->Visible()) chosen->Click();
  });
}

// ---------------------------------------------------------------------------------------------------------------
// TMainMenu

namespace {

TCustomForm* FormOfMenu(const TMainMenu* menu) {
  for (TWinControl* t : TopLevelWindows())
    if (auto* f = dynamic_cast<TCustomForm*>(t); f && f->Menu() == menu) return f;
  if (auto* f = dynamic_cast<TCustomForm*>(menu->Owner()); f && f->Menu() == menu) return f;
  return nullptr;
}

}  // namespace

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) {}

TMainMenu::~TMainMenu() {
  *alive_ = false;
  items_->Free();
}

void TMainMenu::Changed() {
  if (TCustomForm* f = FormOfMenu(this)) f->MenuChanged();
  if (OnChange) OnChange(this);
}

void TMainMenu::Open(TMenuItem* top) {
  if (!top || top->Parent() != items_ || !top->Visible() || !top->Enabled()) return;
  TCustomForm* form = FormOfMenu(this);
  TPoint at{};
  if (form) {
    TRect r = form->MenuItemRect(top);
    // The item's bottom-left corner on the screen: a form at (100, 50) with the item's left at 40
    // and bottom at 42 gives (140, 92).
    at = Point(form->Left() + r.left, form->Top() + r.bottom);
  }
  opened_ = top;
  // Cleared so that an earlier request cannot open a neighbour now; OpenNeighbour may set it again
  // while this menu is open.
  neighbour_ = 0;
  if (form) {
    form->MenuChanged();
    PaintAllWindows();
  }
  // Whoever plays the user sees the opened item drawn pressed; copy the handler, it may install another.
  TMenuBarHandler handler = bar_handler();
  std::shared_ptr<bool> alive = alive_;
  TMenuItem* chosen = handler              ? handler(this, top, at.x, at.y)
                      : MenuWindowsShown() ? DropDownMenuOfBar(this, top, at.x, at.y)
                                           : nullptr;
  if (!*alive) return;
  opened_ = nullptr;
  if (TCustomForm* f = FormOfMenu(this)) f->MenuChanged();
  TMainMenu* menu = this;
  if (!chosen && neighbour_ != 0) {
    // The neighbour opens from the queue, so that this menu's loop has ended first.
    const int n = items_->Count();
    const int i = items_->IndexOf(top);
    for (int k = 1; k < n; ++k) {
      // C++ remainders can be negative, hence the added n: with 4 items, going left from 0 gives
      // -1, then 3. k stops short of n, so the search ends before it comes back to the opened
      // item.
      TMenuItem* next = items_->Items(((i + neighbour_ * k) % n + n) % n);
      if (!next->Visible() || !next->Enabled()) continue;
      PostCall([menu, next, alive]() {
        if (*alive && ContainsItem(menu->Items(), next)) menu->Open(next);
      });
      break;
    }
    return;
  }
  if (!chosen || !ContainsItem(top, chosen) || chosen->Count() > 0) return;
  PostCall([menu, top, chosen, alive]() {
    // top must be found in the menu before it is searched itself, since that search reads through
    // it.
    if (*alive && ContainsItem(menu->Items(), top) && ContainsItem(top, chosen) && chosen->Enabled() &&
        chosen->Visible())
      chosen->Click();
  });
}

bool TMainMenu::IsShortCut(uint16_t key) {
  TShortCut sc = ShortCutFromKey(key);
  if (TMenuItem* item = items_->FindShortCut(sc)) {
    item->Click();
    return true;
  }
  if (key == VK_F10 && (sc & (scCtrl | scShift | scAlt)) == 0) {
    for (int i = 0; i < items_->Count(); ++i)
      if (items_->Items(i)->Visible()) {
        Open(items_->Items(i));
        return true;
      }
    return false;
  }
  // Alt without Ctrl only. For digits and letters the key code equals the upper-case ASCII
  // character, so Alt+F becomes 'f' and compares with Accelerator's lower case.
  if ((sc & (scAlt | scCtrl)) == scAlt && key >= '0' && key <= 'Z') {
    char want = static_cast<char>(std::tolower(key));
    for (int i = 0; i < items_->Count(); ++i) {
      TMenuItem* top = items_->Items(i);
      if (top->Visible() && top->Accelerator() == want) {
        Open(top);
        return true;
      }
    }
  }
  return false;
}

}  // namespace vcl
