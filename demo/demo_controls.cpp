#include "demo/demo_controls.h"

#include <memory>

#include "vcl/classes/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/input.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window.h"

namespace demo {

// ---- action_t ----

void action_t::SetChecked(bool value) {
  checked_ = value;
  show_state();
}

void action_t::SetEnabled(bool value) {
  enabled_ = value;
  show_state();
}

bool action_t::Execute() {
  if (!enabled_ || !OnExecute) return false;
  OnExecute();
  return true;
}

void action_t::link(tool_button_t* button) {
  buttons_.push_back(button);
  show_state();
}

void action_t::link(vcl::TMenuItem* item) {
  items_.push_back(item);
  show_state();
}

void action_t::show_state() {
  for (tool_button_t* b : buttons_) {
    b->SetEnabled(enabled_);
    b->SetDown(checked_);
  }
  for (vcl::TMenuItem* i : items_) {
    i->SetEnabled(enabled_);
    i->SetChecked(checked_);
  }
}

// ---- tool_button_t ----

tool_button_t::tool_button_t(vcl::TComponent* owner) : vcl::TSpeedButton(owner) { SetFlat(true); }

void tool_button_t::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  Invalidate();
}

void tool_button_t::SetAction(action_t* action) {
  action_ = action;
  if (action) {
    if (Caption().empty()) SetCaption(action->Caption());
    action->link(this);
  }
}

void tool_button_t::Click() {
  if (DropdownMenu) {
    vcl::TPoint p = ClientToScreen({0, Height()});
    DropdownMenu->SetPopupComponent(this);
    DropdownMenu->Popup(p.x, p.y);
    return;
  }
  vcl::TSpeedButton::Click();
  if (action_) action_->Execute();
}

void tool_button_t::Paint() {
  vcl::TButtonState was = state_;
  if (down_) {
    state_ = vcl::bsDown;
    vcl::TColor keep = Color();
    // A checked button shows a lighter face, as a pressed toggle does.
    color_ = vcl::clBtnHighlight;
    vcl::TSpeedButton::Paint();
    color_ = keep;
  } else {
    vcl::TSpeedButton::Paint();
  }
  state_ = was;
}

// ---- tool_bar_t ----

tool_bar_t::tool_bar_t(vcl::TComponent* owner) : vcl::TPanel(owner) {
  SetBevelOuter(vcl::bvNone);
  SetHeight(26);
}

tool_button_t* tool_bar_t::AddButton(const std::string& name, const std::string& caption, action_t* action) {
  auto* b = new tool_button_t(Owner());
  b->SetName(name);
  b->SetParent(this);
  b->SetCaption(caption);
  if (action) b->SetAction(action);
  int width = std::max(24, int(b->Caption().size()) * 7 + 10);
  b->SetBounds(next_x_, 1, width, 24);
  next_x_ += width;
  buttons.push_back(b);
  return b;
}

void tool_bar_t::AddSeparator() { next_x_ += 8; }

// ---- menu bar ----

menu_bar_t::menu_bar_t(vcl::TComponent* owner) : vcl::TPanel(owner) {
  SetBevelOuter(vcl::bvNone);
  SetHeight(20);
}

vcl::TPopupMenu* menu_bar_t::AddMenu(const std::string& caption) {
  auto* menu = new vcl::TPopupMenu(Owner());
  auto* b = new tool_button_t(Owner());
  b->SetParent(this);
  b->SetCaption(caption);
  int width = int(caption.size()) * 6 + 14;
  b->SetBounds(next_x_, 0, width, 20);
  next_x_ += width;
  b->DropdownMenu = menu;
  headers_.push_back(b);
  menus_.push_back(menu);
  return menu;
}

namespace {

// The target of a menu item's click: owned by the item, so both go together.
struct click_target_t : vcl::TComponent {
  explicit click_target_t(vcl::TComponent* owner) : vcl::TComponent(owner) {}
  std::function<void()> f;
  void Run(vcl::TObject*) { f(); }
};

}  // namespace

vcl::TMenuItem* AddItem(vcl::TMenuItem* parent, const std::string& caption, std::function<void()> click) {
  auto* item = new vcl::TMenuItem(parent->Owner());
  item->SetCaption(caption);
  if (click) {
    auto* target = new click_target_t(item);
    target->f = std::move(click);
    item->OnClick = vcl::TNotifyEvent(target, &click_target_t::Run);
  }
  parent->Add(item);
  return item;
}

vcl::TMenuItem* AddItem(vcl::TMenuItem* parent, action_t* action) {
  vcl::TMenuItem* item = AddItem(parent, action->Caption(), [action] { action->Execute(); });
  action->link(item);
  return item;
}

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

// The window of one dropped-down menu: a row per visible item. It holds the mouse capture while open, as a menu
// does, so a press outside it closes it without a choice.
class drop_down_t : public vcl::TForm {
 public:
  drop_down_t(vcl::TPopupMenu* menu, int x, int y) : vcl::TForm(nullptr), menu_(menu) {
    SetBorderStyle(vcl::bsNone);
    vcl::TMenuItem* root = menu->Items();
    int top = 2, width = 120;
    for (int i = 0; i < root->Count(); ++i) width = std::max(width, int(root->Items(i)->Caption().size()) * 7 + 30);
    for (int i = 0; i < root->Count(); ++i) {
      vcl::TMenuItem* item = root->Items(i);
      if (!item->Visible()) continue;
      auto* b = new tool_button_t(this);
      b->SetParent(this);
      b->SetCaption((item->Checked() ? "* " : "  ") + item->Caption());
      b->SetEnabled(item->Enabled() && item->Count() == 0);
      b->SetBounds(2, top, width - 4, 20);
      rows_.push_back({b, item});
      top += 20;
    }
    SetBounds(x, y, width, top + 2);
  }
  vcl::TMenuItem* chosen = nullptr;
  bool done = false;

 protected:
  void MouseUp(vcl::TMouseButton, vcl::TShiftState, int x, int y) override {
    for (auto& [button, item] : rows_) {
      vcl::TRect r = button->BoundsRect();
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        if (!button->Enabled()) return;
        chosen = item;
        break;
      }
    }
    done = true;
  }

 private:
  vcl::TPopupMenu* menu_;
  std::vector<std::pair<tool_button_t*, vcl::TMenuItem*>> rows_;
};

}  // namespace

void InstallDropDownMenus() {
  vcl::SetPopupHandler([](vcl::TPopupMenu* menu, int x, int y) -> vcl::TMenuItem* {
    auto window = std::make_unique<drop_down_t>(menu, x, y);
    window->Show();
    vcl::SetCaptureControl(window.get());
    // Wait for a release: on an item it chooses it, anywhere else it closes the menu.
    while (!window->done && !vcl::Application->Terminated()) vcl::Application->HandleMessage();
    vcl::SetCaptureControl(nullptr);
    vcl::TMenuItem* chosen = window->chosen;
    window->Hide();
    return chosen;
  });
}

}  // namespace demo
