#include "demo/demo_controls.h"

#include <cctype>
#include <memory>

#include "vcl/classes/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/paint_util.h"
#include "vcl/controls/window.h"

namespace demo {

// ---- splash ----

std::unique_ptr<vcl::TBitmap> SplashPicture() {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetSize(360, 160);
  vcl::TCanvas* c = bitmap->Canvas();
  vcl::TRect r(0, 0, bitmap->Width(), bitmap->Height());
  const int bands = 32;
  for (int i = 0; i < bands; ++i) {
    int shade = 0xC0 - i * 3;
    c->Brush()->SetColor(vcl::TColor(0x00FF0000 | (shade << 8) | (shade / 2)));
    c->FillRect(vcl::TRect(r.left, r.top + r.Height() * i / bands, r.right, r.top + r.Height() * (i + 1) / bands));
  }
  c->Brush()->SetStyle(vcl::bsClear);
  c->Font()->SetName("Arial");
  c->Font()->SetSize(20);
  c->Font()->SetStyle({vcl::fsBold});
  c->Font()->SetColor(vcl::clWhite);
  std::string title = "QuorinCube Pro VCL";
  c->TextOut((r.Width() - c->TextWidth(title)) / 2, 40, title);
  c->Font()->SetSize(11);
  c->Font()->SetStyle({});
  std::string line = "Demo - open a table from the File menu";
  c->TextOut((r.Width() - c->TextWidth(line)) / 2, 95, line);
  c->Brush()->SetStyle(vcl::bsSolid);
  return bitmap;
}

// ---- drop-down menus on a desktop ----

namespace {

constexpr int kRowHeight = 20, kSeparatorHeight = 8, kTextLeft = 22;

// The window of one dropped-down menu: a row per visible item (a "-" caption is a separator line). It is a
// top-level window of its own that holds the mouse and the keys while open, as a menu does: a release on an
// enabled row chooses it, a press outside closes the menu; the arrows move between rows, Enter or an item's
// letter chooses, Right opens a sub-menu, Esc (and Left in a sub-menu) goes back. The release of the press that
// opened the menu (on the menu bar or a drop-down button) is not a choice.
class drop_down_t : public vcl::TCustomControl {
 public:
  drop_down_t(vcl::TMenuItem* parent, int x, int y) : vcl::TCustomControl(nullptr) {
    vcl::TControlCanvas measure(this);
    measure.Font()->Assign(Font());
    int top = 2, width = 120;
    for (int i = 0; i < parent->Count(); ++i) {
      vcl::TMenuItem* item = parent->Items(i);
      if (!item->Visible()) continue;
      const bool separator = item->Caption() == "-";
      const int h = separator ? kSeparatorHeight : kRowHeight;
      rows_.push_back({item, vcl::TRect(2, top, 0, top + h), separator});
      top += h;
      if (!separator)
        width = std::max(width, measure.TextWidth(vcl::StripHotkey(item->Caption())) + kTextLeft + 24);
    }
    for (Row& r : rows_) r.rect.right = width - 2;
    SetBounds(x, y, width, top + 2);
  }
  bool CanHaveHandle() const override { return true; }
  bool CanFocus() const override { return false; }

  // Shows the window and waits for the user: the chosen leaf item, or nil.
  vcl::TMenuItem* Run() {
    vcl::BringTopLevelToFront(this);
    HandleNeeded();
    Invalidate();
    const HWND had_focus = ::GetFocus();
    take_input();
    while (!done_ && !vcl::Application->Terminated()) vcl::Application->HandleMessage();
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
    vcl::TMessage& m = *static_cast<vcl::TMessage*>(message);
    switch (m.Msg) {
      case WM_MOUSEMOVE: hover(row_at(vcl::MsgPoint(m.LParam))); return;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
        pressed_ = true;
        if (!ClientRect().Contains(vcl::MsgPoint(m.LParam))) done_ = true;
        return;
      case WM_LBUTTONUP:
      case WM_RBUTTONUP: release(vcl::MsgPoint(m.LParam)); return;
      // Keys arrive as Alt may still be held from the key that opened the menu.
      case CN_KEYDOWN:
      case CN_SYSKEYDOWN: m.Result = key(static_cast<uint16_t>(m.WParam)) ? 1 : 0; return;
      default: vcl::TCustomControl::Dispatch(message);
    }
  }

 protected:
  void CreateParams(vcl::TCreateParams& params) override {
    vcl::TCustomControl::CreateParams(params);
    params.Style |= WS_BORDER;
  }

  void Paint() override {
    vcl::TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    c->Brush()->SetColor(vcl::clMenu);
    c->FillRect(ClientRect());
    for (size_t i = 0; i < rows_.size(); ++i) {
      const Row& r = rows_[i];
      if (r.separator) {
        const int y = (r.rect.top + r.rect.bottom) / 2;
        c->Pen()->SetColor(vcl::clBtnShadow);
        c->MoveTo(r.rect.left + 2, y);
        c->LineTo(r.rect.right - 2, y);
        c->Pen()->SetColor(vcl::clBtnHighlight);
        c->MoveTo(r.rect.left + 2, y + 1);
        c->LineTo(r.rect.right - 2, y + 1);
        continue;
      }
      const bool lit = int(i) == hot_ && r.item->Enabled();
      if (lit) {
        c->Brush()->SetColor(vcl::clHighlight);
        c->FillRect(r.rect);
      }
      const vcl::TColor ink = lit ? vcl::clHighlightText : vcl::clMenuText;
      c->Font()->SetColor(ink);
      c->Brush()->SetStyle(vcl::bsClear);
      vcl::DrawCaptionText(c, r.item->Caption(),
                           vcl::TRect(r.rect.left + kTextLeft, r.rect.top, r.rect.right - 14, r.rect.bottom),
                           DT_LEFT | DT_VCENTER | DT_SINGLELINE, r.item->Enabled());
      c->Brush()->SetStyle(vcl::bsSolid);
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
        vcl::DrawArrow(c, vcl::TRect(r.rect.right - 14, r.rect.top, r.rect.right, r.rect.bottom),
                       vcl::ArrowDir::Right, ink);
    }
  }

 private:
  struct Row {
    vcl::TMenuItem* item;
    vcl::TRect rect;
    bool separator;
  };

  int row_at(vcl::TPoint p) const {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (!rows_[i].separator && rows_[i].rect.Contains(p)) return int(i);
    return -1;
  }

  void hover(int row) {
    if (row == hot_) return;
    hot_ = row;
    Invalidate();
  }

  void release(vcl::TPoint p) {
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
    vcl::TMenuItem* item = rows_[size_t(row)].item;
    if (!item->Enabled()) return;
    if (item->Count() == 0) {
      chosen_ = item;
      done_ = true;
      return;
    }
    // A sub-menu opens beside its row; its answer is this menu's answer.
    const vcl::TPoint at = ClientToScreen(vcl::TPoint{Width() - 4, rows_[size_t(row)].rect.top});
    ::ReleaseCapture();
    drop_down_t sub(item, at.x, at.y);
    sub.nested_ = true;
    sub.of_bar_ = of_bar_;
    vcl::TMenuItem* got = sub.Run();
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
      case VK_ESCAPE:
        backed_out_ = done_ = true;
        return true;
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
  int moved_ = 0;
  vcl::TMenuItem* chosen_ = nullptr;
};

vcl::TMenuItem* drop_down(vcl::TMenuItem* items, int x, int y) {
  drop_down_t window(items, x, y);
  return window.Run();
}

}  // namespace

void InstallDropDownMenus() {
  vcl::SetPopupHandler([](vcl::TPopupMenu* menu, int x, int y) { return drop_down(menu->Items(), x, y); });
  vcl::SetMenuBarHandler([](vcl::TMainMenu* menu, vcl::TMenuItem* opened, int x, int y) {
    drop_down_t window(opened, x, y);
    window.set_of_bar();
    vcl::TMenuItem* chosen = window.Run();
    if (!chosen && window.moved() != 0) menu->OpenNeighbour(window.moved());
    return chosen;
  });
}

}  // namespace demo
