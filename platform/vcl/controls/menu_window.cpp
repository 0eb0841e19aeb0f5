// Menus dropped down as windows: the window of one menu, and the choice between it and the handlers.
#include <algorithm>
#include <cctype>
#include <vector>

#include "vcl/classes/application.h"
#include "vcl/classes/dialogs.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/paint_util.h"
#include "vcl/controls/window.h"

namespace vcl {
namespace {

bool& menu_windows_always() {
  static bool always = false;
  return always;
}

constexpr int kRowHeight = 20, kSeparatorHeight = 8, kTextLeft = 22;

// The window of one dropped-down menu: a row per visible item (a "-" caption is a separator line). It is a
// top-level window of its own that holds the mouse and the keys while open, as a menu does: a release on an
// enabled row chooses it, a press outside closes the menu; the arrows move between rows, Enter or an item's
// letter chooses, Right opens a sub-menu, Esc (and Left in a sub-menu) goes back. The release of the press that
// opened the menu (on the menu bar or a drop-down button) is not a choice.
class drop_down_t : public TCustomControl {
 public:
  drop_down_t(TMenuItem* parent, int x, int y) : TCustomControl(nullptr) {
    TControlCanvas measure(this);
    measure.Font()->Assign(Font());
    int top = 2, width = 120;
    for (int i = 0; i < parent->Count(); ++i) {
      TMenuItem* item = parent->Items(i);
      if (!item->Visible()) continue;
      const bool separator = item->Caption() == "-";
      const int h = separator ? kSeparatorHeight : kRowHeight;
      rows_.push_back({item, TRect(2, top, 0, top + h), separator});
      top += h;
      if (!separator) width = std::max(width, measure.TextWidth(StripHotkey(item->Caption())) + kTextLeft + 24);
    }
    for (Row& r : rows_) r.rect.right = width - 2;
    // A menu opened near the screen's right or bottom edge moves in so that every row can be reached.
    const int height = top + 2;
    x = std::max(0, std::min(x, Screen->Width() - width));
    y = std::max(0, std::min(y, Screen->Height() - height));
    SetBounds(x, y, width, height);
    TCustomForm* focused = vcl::GetParentForm(FindControl(::GetFocus()));
    owner_form_ = focused ? focused : MainForm();
  }
  bool CanHaveHandle() const override { return true; }
  bool CanFocus() const override { return false; }
  // A menu of the bar drops down; any other (a pop-up menu, a sub-menu) pops up; both belong to the form that had
  // the focus when it opened.
  TWindowRole WindowRole() const override {
    TWindowRole role;
    role.kind = of_bar_ ? TWindowKind::dropdown_menu : TWindowKind::popup_menu;
    role.owner = dynamic_cast<TWinControl*>(owner_form_.Get());
    return role;
  }

  // Shows the window and waits for the user: the chosen leaf item, or nil.
  TMenuItem* Run() {
    BringTopLevelToFront(this);
    HandleNeeded();
    Invalidate();
    const HWND had_focus = ::GetFocus();
    take_input();
    while (!done_ && !Application->Terminated()) {
      // Without a desktop nobody is left to answer once the queue has run dry: the menu closes without a choice.
      if (!DesktopBackendActive() && !MessagesPending()) {
        Application->ProcessMessages();
        if (!done_ && !MessagesPending()) break;
        continue;
      }
      Application->HandleMessage();
    }
    if (::GetCapture() == Handle()) ::ReleaseCapture();
    if (::GetFocus() == Handle()) ::SetFocus(::IsWindow(had_focus) ? had_focus : nullptr);
    return chosen_;
  }
  // Esc or Left closed this menu (a sub-menu) without a choice: the menu it came from stays open.
  bool backed_out() const { return backed_out_; }
  // Left in a menu of the bar, or Right on a row without items (also in its sub-menus), closed it without a choice
  // to go to the bar's neighbouring menu that way: -1, +1, or 0.
  int moved() const { return moved_; }
  void set_of_bar() { of_bar_ = true; }

  void Dispatch(void* message) override {
    TMessage& m = *static_cast<TMessage*>(message);
    switch (m.Msg) {
      case WM_MOUSEMOVE: hover(row_at(MsgPoint(m.LParam))); return;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        pressed_ = true;
        if (!ClientRect().Contains(MsgPoint(m.LParam))) done_ = true;
        return;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: release(MsgPoint(m.LParam)); return;
      // Keys arrive as Alt may still be held from the key that opened the menu.
      case CN_KEYDOWN:
      case CN_SYSKEYDOWN: m.Result = key(static_cast<uint16_t>(m.WParam)) ? 1 : 0; return;
      default: TCustomControl::Dispatch(message);
    }
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TCustomControl::CreateParams(params);
    params.Style |= WS_BORDER;
  }

  void Paint() override {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    c->Brush()->SetColor(clMenu);
    c->FillRect(ClientRect());
    for (size_t i = 0; i < rows_.size(); ++i) {
      const Row& r = rows_[i];
      if (r.separator) {
        const int y = (r.rect.top + r.rect.bottom) / 2;
        c->Pen()->SetColor(clBtnShadow);
        c->MoveTo(r.rect.left + 2, y);
        c->LineTo(r.rect.right - 2, y);
        c->Pen()->SetColor(clBtnHighlight);
        c->MoveTo(r.rect.left + 2, y + 1);
        c->LineTo(r.rect.right - 2, y + 1);
        continue;
      }
      const bool lit = int(i) == hot_ && r.item->Enabled();
      if (lit) {
        c->Brush()->SetColor(clHighlight);
        c->FillRect(r.rect);
      }
      const TColor ink = lit ? clHighlightText : clMenuText;
      c->Font()->SetColor(ink);
      c->Brush()->SetStyle(bsClear);
      DrawCaptionText(c, r.item->Caption(),
                      TRect(r.rect.left + kTextLeft, r.rect.top, r.rect.right - 14, r.rect.bottom),
                      DT_LEFT | DT_VCENTER | DT_SINGLELINE, r.item->Enabled());
      c->Brush()->SetStyle(bsSolid);
      if (r.item->Checked()) {
        // A check mark left of the caption.
        const int x = r.rect.left + 6, y = (r.rect.top + r.rect.bottom) / 2;
        c->Pen()->SetColor(ink);
        for (int d = 0; d < 2; ++d) {
          c->MoveTo(x, y - 1 + d);
          c->LineTo(x + 3, y + 2 + d);
          c->LineTo(x + 9, y - 4 + d);
        }
      }
      if (r.item->Count() > 0)
        DrawArrow(c, TRect(r.rect.right - 14, r.rect.top, r.rect.right, r.rect.bottom), ArrowDir::Right, ink);
    }
  }

 private:
  struct Row {
    TMenuItem* item;
    TRect rect;
    bool separator;
  };

  int row_at(TPoint p) const {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (!rows_[i].separator && rows_[i].rect.Contains(p)) return int(i);
    return -1;
  }

  void hover(int row) {
    if (row == hot_) return;
    hot_ = row;
    Invalidate();
  }

  void release(TPoint p) {
    const int row = row_at(p);
    if (row < 0) {
      // The release of the opening press leaves the menu open; any later one outside the rows closes it.
      if (pressed_ && !ClientRect().Contains(p)) done_ = true;
      return;
    }
    choose(row);
  }

  void take_input() {
    ::SetCapture(Handle());
    ::SetFocus(Handle());
  }

  // An enabled leaf is the answer; an item with items opens them.
  void choose(int row) {
    TMenuItem* item = rows_[size_t(row)].item;
    if (!item->Enabled()) return;
    if (item->Count() == 0) {
      chosen_ = item;
      done_ = true;
      return;
    }
    // A sub-menu opens beside its row; its answer is this menu's answer.
    const TPoint at = ClientToScreen(TPoint{Width() - 4, rows_[size_t(row)].rect.top});
    ::ReleaseCapture();
    drop_down_t sub(item, at.x, at.y);
    sub.nested_ = true;
    sub.of_bar_ = of_bar_;
    TMenuItem* got = sub.Run();
    if (got || !sub.backed_out()) {
      chosen_ = got;
      moved_ = sub.moved();
      done_ = true;
      return;
    }
    take_input();
  }

  // True when the key was the menu's.
  bool key(uint16_t vk) {
    switch (vk) {
      case VK_DOWN:
      case VK_UP: {
        const int n = int(rows_.size()), step = vk == VK_DOWN ? 1 : n - 1;
        int row = hot_ < 0 ? (vk == VK_DOWN ? n - 1 : 0) : hot_;
        for (int i = 0; i < n; ++i) {
          row = (row + step) % n;
          if (!rows_[size_t(row)].separator) break;
        }
        hover(row);
        return true;
      }
      case VK_RETURN:
        if (hot_ >= 0) choose(hot_);
        return true;
      case VK_RIGHT:
        if (hot_ >= 0 && rows_[size_t(hot_)].item->Count() > 0) {
          choose(hot_);
        } else if (of_bar_) {
          moved_ = 1;
          done_ = true;
        }
        return true;
      case VK_LEFT:
        if (!nested_) {
          if (of_bar_) {
            moved_ = -1;
            done_ = true;
          }
          return true;
        }
        [[fallthrough]];
      case VK_ESCAPE: backed_out_ = done_ = true; return true;
      default: break;
    }
    if (vk < '0' || vk > 'Z') return false;
    for (size_t i = 0; i < rows_.size(); ++i)
      if (!rows_[i].separator && rows_[i].item->Accelerator() == char(std::tolower(vk))) {
        hover(int(i));
        choose(int(i));
        return true;
      }
    return true;
  }

  std::vector<Row> rows_;
  int hot_ = -1;
  bool pressed_ = false, done_ = false, nested_ = false, backed_out_ = false;
  bool of_bar_ = false;  // a menu of the menu bar, or a sub-menu of one
  TControlRef owner_form_;
  int moved_ = 0;
  TMenuItem* chosen_ = nullptr;
};

}  // namespace

void SetMenuWindows(bool always) {
  menu_windows_always() = always;
}

bool MenuWindowsShown() {
  return menu_windows_always() || DesktopBackendActive();
}

TMenuItem* DropDownMenu(TMenuItem* items, int x, int y) {
  drop_down_t window(items, x, y);
  return window.Run();
}

TMenuItem* DropDownMenuOfBar(TMainMenu* menu, TMenuItem* opened, int x, int y) {
  drop_down_t window(opened, x, y);
  window.set_of_bar();
  TMenuItem* chosen = window.Run();
  if (!chosen && window.moved() != 0) menu->OpenNeighbour(window.moved());
  return chosen;
}

}  // namespace vcl
