/*
 * Builds a message box as a modal form from a TMessageBoxRequest and pumps messages until it has
 * an answer. ShowMessageWindow constructs the form, whose constructor creates the body and the
 * buttons and then sizes the window around them. It centres the form, disables the other enabled
 * windows and loops until the form's modal result leaves mrNone. Button clicks, caption letters
 * and the close box all end in that one result, so the loop needs to watch nothing else. Arrange
 * measures the text with the same DrawText flags that the body paints with; changing one without
 * the other would cut off or misplace text.
 */
#include "vcl/controls/msgdlg.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "vcl/classes/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/stdctrls.h"
#include "vcl/controls/window.h"

namespace vcl {
namespace {

constexpr int kMargin = 12, kIconSize = 32, kIconGap = 12, kButtonWidth = 75, kButtonHeight = 25, kButtonGap = 8;
constexpr int kTextButtonGap = 16;

// The letter after '&' is what IsShortCut matches, so these captions also define the keys. "N&o to
// All" answers to O because "&No" uses N. "&Abort", "&All" and "Yes to &All" share A, and the
// earlier button in the request wins. OK and Cancel have no letter.
const char* ButtonCaption(TModalResult result) {
  switch (result) {
    case mrOk: return "OK";
    case mrCancel: return "Cancel";
    case mrAbort: return "&Abort";
    case mrRetry: return "&Retry";
    case mrIgnore: return "&Ignore";
    case mrYes: return "&Yes";
    case mrNo: return "&No";
    case mrAll: return "&All";
    case mrNoToAll: return "N&o to All";
    case mrYesToAll: return "Yes to &All";
    case mrHelp: return "&Help";
    default: return "";
  }
}

// The button Esc and the close box answer with: Cancel, else No, else OK when it stands alone; none otherwise.
TModalResult CancelResult(const std::vector<TModalResult>& buttons) {
  auto has = [&](TModalResult r) { return std::find(buttons.begin(), buttons.end(), r) != buttons.end(); };
  if (has(mrCancel)) return mrCancel;
  if (has(mrNo)) return mrNo;
  if (buttons.size() == 1 && buttons[0] == mrOk) return mrOk;
  return mrNone;
}

// The icon and the text above the buttons.
class TMessageBody : public TGraphicControl {
 public:
  TMessageBody(TComponent* owner, TMsgDlgType type, std::string text)
      : TGraphicControl(owner), type_(type), text_(std::move(text)) {}

  bool HasIcon() const { return type_ != mtCustom; }
  // With an icon the text starts at 32 + 12 = 44, the same offset Arrange adds when it computes
  // the width.
  TRect TextRect() const {
    const int left = HasIcon() ? kIconSize + kIconGap : 0;
    return Rect(left, 0, Width(), Height());
  }

 protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    if (HasIcon()) PaintIcon(c);
    // A clear brush lets the text be drawn without filling the background behind it; the solid
    // style is put back at the end.
    c->Brush()->SetStyle(bsClear);
    TRect r = TextRect();
    // Text shorter than the icon stands level with its middle.
    TRect measure = Rect(r.left, 0, r.right, 0);
    ::DrawText(c->Handle(), text_.c_str(), int(text_.size()), &measure,
               DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    if (HasIcon() && measure.Height() < kIconSize) r.top = (kIconSize - measure.Height()) / 2;
    ::DrawText(c->Handle(), text_.c_str(), int(text_.size()), &r, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    c->Brush()->SetStyle(bsSolid);
  }

 private:
  // Draws with the canvas that Paint goes on to use for the text, so the brush style and the font
  // have to be put back before returning. Colours are written blue, green, red from the high byte
  // down.
  void PaintIcon(TCanvas* c) {
    const TRect box = Rect(0, 0, kIconSize, kIconSize);
    const char* mark = "i";
    TColor back = TColor(0x00C06000);  // information and confirmation: a blue disc
    if (type_ == mtConfirmation) mark = "?";
    c->Pen()->SetColor(clBlack);
    if (type_ == mtWarning) {
      // A yellow triangle with an exclamation mark.
      mark = "!";
      c->Brush()->SetColor(TColor(0x0000D8FF));
      c->Polygon({Point(box.left + kIconSize / 2, box.top + 1), Point(box.right - 1, box.bottom - 2),
                  Point(box.left + 1, box.bottom - 2)});
    } else {
      if (type_ == mtError) {
        mark = "X";
        back = TColor(0x000000D0);  // a red disc with a white cross
      }
      c->Brush()->SetColor(back);
      c->Ellipse(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
    }
    c->Font()->SetStyle({fsBold});
    c->Font()->SetSize(15);
    c->Font()->SetColor(type_ == mtWarning ? clBlack : clWhite);
    c->Brush()->SetStyle(bsClear);
    const TSize size = c->TextExtent(mark);
    // The mark in the triangle sits 4 pixels below the middle, where the shape is wider: a mark 20
    // pixels high starts at 10, against 6 in a disc.
    const int y = type_ == mtWarning ? box.top + (kIconSize - size.cy) / 2 + 4 : box.top + (kIconSize - size.cy) / 2;
    c->TextOut(box.left + (kIconSize - size.cx) / 2, y, mark);
    c->Brush()->SetStyle(bsSolid);
    c->Font()->Assign(Font());
  }

  TMsgDlgType type_;
  std::string text_;
};

class TMessageForm : public TCustomForm {
 public:
  // The cancel result has to be known before the loop, which compares each button with it, and
  // Arrange comes last because it reads the body and the button list.
  explicit TMessageForm(const TMessageBoxRequest& request) : TCustomForm(nullptr), request_(request) {
    SetBorderStyle(bsDialog);
    SetBorderIcons({biSystemMenu});
    SetCaption(request.Caption);
    SetKeyPreview(true);
    cancel_ = CancelResult(request.Buttons);
    body_ = new TMessageBody(this, request.Type, request.Text);
    body_->SetParent(this);
    for (TModalResult result : request.Buttons) {
      auto* button = new TButton(this);
      button->SetCaption(ButtonCaption(result));
      button->SetModalResult(result);
      button->SetParent(this);
      button->SetDefault(result == request.Default);
      button->SetCancel(result == cancel_);
      buttons_.push_back(button);
    }
    Arrange();
  }

  // Falls back to the first button when the requested default is not among them, and gives null
  // only for a box without buttons.
  TButton* DefaultButton() const {
    for (TButton* b : buttons_)
      if (b->ModalResult() == request_.Default) return b;
    return buttons_.empty() ? nullptr : buttons_.front();
  }
  TModalResult CancelButtonResult() const { return cancel_; }

  // A button's letter clicks it, with or without Alt, as in the system's dialogs.
  bool IsShortCut(uint16_t key) override {
    // The key is a virtual key code, which for digits and letters equals the upper-case character;
    // both sides are lowered before comparing, so 'Y' finds "&Yes". With Ctrl held no button is
    // clicked.
    if (GetKeyState(VK_CONTROL) < 0 || key < '0' || key > 'Z') return false;
    const char want = char(std::tolower(key));
    for (TButton* b : buttons_) {
      const std::string& caption = b->Caption();
      const size_t amp = caption.find('&');
      if (amp != std::string::npos && amp + 1 < caption.size() &&
          std::tolower(static_cast<unsigned char>(caption[amp + 1])) == want) {
        b->Click();
        return true;
      }
    }
    return false;
  }

  void Dispatch(void* message) override {
    TMessage& m = *static_cast<TMessage*>(message);
    // The message stops here and never reaches the inherited handling: closing only sets the modal
    // result, and the loop in ShowMessageWindow ends the box. Yes and No close as No; Abort, Retry
    // and Ignore stay open.
    if (m.Msg == WM_CLOSE) {
      // The close box answers as Esc does; a box without a cancel button waits for a button.
      if (cancel_ != mrNone) SetModalResult(cancel_);
      return;
    }
    TCustomForm::Dispatch(message);
  }

 private:
  // Sizes the window to its text and buttons.
  void Arrange() {
    // A one-pixel bitmap supplies a canvas to measure on, so the form needs no window of its own
    // yet.
    TBitmap measure;
    measure.SetSize(1, 1);
    TCanvas* c = measure.Canvas();
    c->Font()->Assign(Font());
    const int icon = body_->HasIcon() ? kIconSize + kIconGap : 0;
    TRect text = Rect(0, 0, kMessageTextWidth, 0);
    ::DrawText(c->Handle(), request_.Text.c_str(), int(request_.Text.size()), &text,
               DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    // Keeps the width between 1, for an empty text, and the limit, even if an unbreakable word
    // widened the measured rectangle.
    const int text_width = std::min(std::max(text.Width(), 1), kMessageTextWidth);
    const int n = int(buttons_.size());
    // Two buttons take 2 * 75 + 8 = 158 pixels. The inner max keeps the gap from turning negative
    // when there are none.
    const int buttons_width = n * kButtonWidth + std::max(n - 1, 0) * kButtonGap;
    const int body_width = std::max(icon + text_width, buttons_width);
    const int body_height = std::max(body_->HasIcon() ? kIconSize : 0, text.Height());
    const int client_width = body_width + 2 * kMargin;
    // With an icon, a text of 100 by 13 and two buttons, the body is max(44 + 100, 158) = 158 wide
    // and 32 high, the client area 182 by 12 + 32 + 16 + 25 + 12 = 97, and the buttons start at x
    // 12, y 60.
    const int client_height = kMargin + body_height + kTextButtonGap + kButtonHeight + kMargin;
    SetClientSize(client_width, client_height);
    body_->SetBounds(kMargin, kMargin, body_width, body_height);
    int x = (client_width - buttons_width) / 2;
    const int y = kMargin + body_height + kTextButtonGap;
    for (TButton* b : buttons_) {
      b->SetBounds(x, y, kButtonWidth, kButtonHeight);
      x += kButtonWidth + kButtonGap;
    }
  }

  // Finds the frame's size by trial: at 100 by 100 outside, whatever the client area lacks is
  // border and caption. A client area of 94 by 72 adds 6 to the width and 28 to the height.
  void SetClientSize(int width, int height) {
    SetBounds(Left(), Top(), 100, 100);
    const TRect client = ClientRect();
    SetBounds(Left(), Top(), width + 100 - client.Width(), height + 100 - client.Height());
  }

  TMessageBoxRequest request_;
  // It runs its own loop, modal all the same.
  TWindowRole WindowRole() const override {
    TWindowRole role = TCustomForm::WindowRole();
    role.modal = true;
    return role;
  }
  TMessageBody* body_ = nullptr;
  std::vector<TButton*> buttons_;
  TModalResult cancel_ = mrNone;
};

// The form the box belongs to: the one holding the focus, else the main form.
TCustomForm* OwnerForm() {
  // A form that is not showing is passed over, and null tells the caller to centre on the screen.
  if (TWinControl* focused = FindControl(GetFocus()))
    if (TCustomForm* form = GetParentForm(focused); form && form->Showing()) return form;
  TCustomForm* main = MainForm();
  return main && main->Showing() ? main : nullptr;
}

}  // namespace

TModalResult ShowMessageWindow(const TMessageBoxRequest& request) {
  TMessageForm form(request);
  const TRect owner = OwnerForm() ? OwnerForm()->BoundsRect() : Rect(0, 0, Screen->Width(), Screen->Height());
  const int left = owner.left + (owner.Width() - form.Width()) / 2;
  const int top = owner.top + (owner.Height() - form.Height()) / 2;
  // The inner min pulls the box back from the right and bottom edges, the outer max then favours
  // the top left corner if it is larger than the screen. On a screen 1024 wide, a box of 300 at
  // 900 moves to 724.
  form.SetBounds(std::max(0, std::min(left, Screen->Width() - form.Width())),
                 std::max(0, std::min(top, Screen->Height() - form.Height())), form.Width(), form.Height());

  // Taken before windows are disabled and the box is shown, since both can move the focus.
  const HWND had_focus = GetFocus();
  ReleaseCapture();
  // Only windows enabled now are listed, so one that was already disabled, as by an outer message
  // box, stays so afterwards. The references let restore skip a window destroyed while the loop
  // ran.
  std::vector<TControlRef> disabled;
  for (TWinControl* t : TopLevelWindows())
    if (t != &form && t->Enabled()) disabled.emplace_back(t);
  for (TControlRef& ref : disabled) ref.Get()->SetEnabled(false);
  // The windows are enabled before the box hides and the focus returns, because a disabled window
  // cannot take either activation or focus. The window that had the focus may be gone by then,
  // hence the check.
  auto restore = [&] {
    for (TControlRef& ref : disabled)
      if (TControl* c = ref.Get()) c->SetEnabled(true);
    if (form.Showing()) form.Hide();
    if (IsWindow(had_focus)) SetFocus(had_focus);
  };
  // An exception leaving the loop must still enable the other windows, or the application would
  // stop taking input.
  try {
    form.Show();
    if (TButton* b = form.DefaultButton()) form.SetActiveControl(b);
    while (form.ModalResult() == mrNone && !Application->Terminated()) {
      // Without a desktop nobody is left to answer once the queue has run dry.
      if (!DesktopBackendActive() && !MessagesPending()) {
        // Handling the last messages may set the answer or post more, so the box gives up only if
        // neither happened.
        Application->ProcessMessages();
        if (form.ModalResult() == mrNone && !MessagesPending()) break;
        continue;
      }
      Application->HandleMessage();
    }
  } catch (...) {
    restore();
    throw;
  }
  TModalResult result = form.ModalResult();
  // Reached without an answer when the application terminates or the headless queue runs dry: Yes
  // and No give No, while Abort, Retry and Ignore give the request's default.
  if (result == mrNone) result = form.CancelButtonResult() != mrNone ? form.CancelButtonResult() : request.Default;
  restore();
  return result;
}

}  // namespace vcl
