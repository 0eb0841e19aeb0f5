// The font dialog's window (see dialog_windows.h).
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "vcl/controls/comdlgs.h"
#include "vcl/controls/dialog_form.h"
#include "vcl/controls/dialog_windows.h"
#include "vcl/controls/extctrls.h"
#include "vcl/controls/messages.h"
#include "vcl/graphics/text_backend.h"

namespace vcl {
namespace {

// The position is a pair of bits: 1 for italic, 2 for bold, so 3 is "Bold Italic". Fill builds the
// index this way and Read takes it apart again, so the order must not change.
const char* const kFontStyleNames[] = {"Regular", "Italic", "Bold", "Bold Italic"};
// The sizes on offer in the list. The field also takes others, such as 13, which Read checks by
// itself.
const int kFontDialogSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedFontColor {
  const char* name;
  TColor color;
};
// Fill adds these to the colour box in this order and Read uses the box's index to look up the
// colour here, so anything else in the box has to come after them.
const NamedFontColor kFontColors[] = {
    {"Black", clBlack},   {"Maroon", clMaroon},   {"Green", clGreen}, {"Olive", clOlive},
    {"Navy", clNavy},     {"Purple", clPurple},   {"Teal", clTeal},   {"Gray", clGray},
    {"Silver", clSilver}, {"Red", clRed},         {"Lime", clLime},   {"Yellow", clYellow},
    {"Blue", clBlue},     {"Fuchsia", clFuchsia}, {"Aqua", clAqua},   {"White", clWhite}};

// The faces the screen offers: the GUI layer's list when it has one, else the faces the text layer draws.
std::vector<std::string> DialogFontFaces() {
  std::vector<std::string> faces =
      Screen && !Screen->Fonts().empty()
          ? Screen->Fonts()
          : std::vector<std::string>{"Arial", "Courier New", "MS Sans Serif", "Times New Roman", "Wingdings"};
  // EntryForText returns the first entry with a given beginning, so this order also decides which
  // face a partly typed name finds.
  std::sort(faces.begin(), faces.end());
  return faces;
}

std::string LowerText(std::string text) {
  for (char& letter : text) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  return text;
}

// The entry equal to the text ignoring case, else the first that begins with it; -1 for none.
int EntryForText(TStrings* items, const std::string& text) {
  // Without this test an empty text would count as the beginning of every entry and find the first
  // one.
  if (text.empty()) return -1;
  const std::string want = LowerText(text);
  int prefix = -1;
  for (int i = 0; i < items->Count(); ++i) {
    const std::string entry = LowerText(items->Get(i));
    if (entry == want) return i;
    // Remembers the first entry with this beginning but keeps looking, as an exact match further
    // down wins. Among the sizes "1" finds "10" at index 2; among the styles "b" finds "Bold" and
    // "bold i" finds "Bold Italic".
    if (prefix < 0 && entry.rfind(want, 0) == 0) prefix = i;
  }
  return prefix;
}

// "AaBbYyZz" in the chosen font, centred on a sunken white field.
class TFontSample : public TGraphicControl {
 public:
  explicit TFontSample(TComponent* owner) : TGraphicControl(owner) {}

 protected:
  void Paint() override {
    TCanvas* canvas = Canvas();
    TRect rect = ClientRect();
    canvas->Brush()->SetColor(clWindow);
    canvas->Pen()->SetColor(clGray);
    canvas->Rectangle(rect);
    // The control's own font, which ShowSample sets, is copied to the canvas before the text is
    // measured, so that the extent belongs to the font that is drawn.
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsClear);
    const std::string text = "AaBbYyZz";
    const TSize size = canvas->TextExtent(text);
    // A large size shows its middle part inside the frame.
    const int saved = SaveDC(canvas->Handle());
    // The clip is one pixel inside the frame, so large text cannot paint over the border. Text 200
    // wide in a field of 162 starts at (162 - 200) / 2 = -19 and loses the same amount on both
    // sides. RestoreDC lifts the clip again.
    IntersectClipRect(canvas->Handle(), rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1);
    canvas->TextOut(rect.left + (rect.Width() - size.cx) / 2, rect.top + (rect.Height() - size.cy) / 2, text);
    RestoreDC(canvas->Handle(), saved);
    canvas->Brush()->SetStyle(bsSolid);
  }
};

class TFontDialogForm : public TCommonDialogForm {
 public:
  explicit TFontDialogForm(TFontDialog* dialog) : TCommonDialogForm("Font"), dialog_(dialog) {
    const bool effects = dialog->Options().Contains(fdEffects);
    SetKeyPreview(true);
    SetClientSize(452, effects ? 274 : 258);
    AddLabel("Font:", 8, 8);
    face_edit_ = AddControl<TEdit>("FaceEdit", 8, 24, 160, 21);
    face_list_ = AddControl<TListBox>("FaceList", 8, 46, 160, 118);
    AddLabel("Font style:", 176, 8);
    style_edit_ = AddControl<TEdit>("StyleEdit", 176, 24, 110, 21);
    style_list_ = AddControl<TListBox>("StyleList", 176, 46, 110, 118);
    AddLabel("Size:", 294, 8);
    size_edit_ = AddControl<TEdit>("SizeEdit", 294, 24, 64, 21);
    size_list_ = AddControl<TListBox>("SizeList", 294, 46, 64, 118);
    // A field and its list are one stop for Tab, as the field moves in the list with Up and Down.
    for (TListBox* list : {face_list_, style_list_, size_list_}) {
      list->SetItemHeight(16);
      list->SetTabStop(false);
    }
    // Without fdEffects none of these controls is made and their pointers stay null. Fill and Read
    // test color_box_ to stand for all three, so they must be created together.
    if (effects) {
      auto* group = AddControl<TGroupBox>("Effects", 8, 172, 160, 94);
      group->SetCaption("Effects");
      // The form is the owner and the group box only the parent, so the bounds that follow are
      // relative to the group box.
      strike_out_ = new TCheckBox(this);
      strike_out_->SetName("StrikeOut");
      strike_out_->SetParent(group);
      strike_out_->SetBounds(10, 18, 140, 17);
      strike_out_->SetCaption("Strikeout");
      underline_ = new TCheckBox(this);
      underline_->SetName("Underline");
      underline_->SetParent(group);
      underline_->SetBounds(10, 38, 140, 17);
      underline_->SetCaption("Underline");
      auto* color_label = new TLabel(this);
      color_label->SetParent(group);
      color_label->SetBounds(10, 64, 40, 16);
      color_label->SetCaption("Color:");
      color_box_ = new TComboBox(this);
      color_box_->SetName("ColorBox");
      color_box_->SetParent(group);
      color_box_->SetBounds(50, 60, 100, 21);
      color_box_->SetStyle(csDropDownList);
      color_box_->SetDropDownCount(16);
    }
    auto* sample_group = AddControl<TGroupBox>("SampleBox", 176, 172, 182, 94);
    sample_group->SetCaption("Sample");
    sample_ = new TFontSample(this);
    sample_->SetName("Sample");
    sample_->SetParent(sample_group);
    sample_->SetBounds(10, 20, 162, 62);
    ok_ = AddButton("OKButton", "OK", 368, 24);
    ok_->SetDefault(true);
    auto* cancel = AddButton("CancelButton", "Cancel", 368, 54);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);

    // The controls are filled before their events are connected. SetChecked fires OnClick from
    // code too, and a ColorChange during filling would mark the caller's own colour as the user's
    // choice.
    Fill();
    using Self = TFontDialogForm;
    for (TListBox* list : {face_list_, style_list_, size_list_}) list->OnClick = TNotifyEvent(this, &Self::ListClick);
    for (TEdit* edit : {face_edit_, style_edit_, size_edit_}) edit->OnChange = TNotifyEvent(this, &Self::EditChange);
    // Only the name fields are completed on leaving. The size field is left out on purpose of its
    // content: a typed 7 is a valid size, but completion would turn it into 72.
    face_edit_->OnExit = TNotifyEvent(this, &Self::EditExit);
    style_edit_->OnExit = TNotifyEvent(this, &Self::EditExit);
    if (effects) {
      strike_out_->OnClick = TNotifyEvent(this, &Self::EffectClick);
      underline_->OnClick = TNotifyEvent(this, &Self::EffectClick);
      color_box_->OnChange = TNotifyEvent(this, &Self::ColorChange);
    }
    ok_->OnClick = TNotifyEvent(this, &Self::OKClick);
    OnKeyDown = TKeyEvent(this, &Self::FormKeyDown);
    ShowSample();
    SetFirstControl(face_edit_);
  }

  // The chosen font; the colour stays the caller's unless the user chose another.
  TFont* Chosen() { return &chosen_; }

 private:
  void Fill() {
    const TFont* font = dialog_->Font();
    for (const std::string& face : DialogFontFaces()) face_list_->Items()->Add(face);
    for (const char* name : kFontStyleNames) style_list_->Items()->Add(name);
    for (int size : kFontDialogSizes) size_list_->Items()->Add(std::to_string(size));
    const TFontStyles style = font->Style();
    // Bold alone gives 2, italic alone 1, both 3, matching the order of kFontStyleNames.
    const int style_index = (style.Contains(fsItalic) ? 1 : 0) + (style.Contains(fsBold) ? 2 : 0);
    face_edit_->SetText(font->Name());
    style_edit_->SetText(kFontStyleNames[style_index]);
    size_edit_->SetText(std::to_string(font->Size()));
    // Selects in each list the entry its field names. A value that is not listed, such as size 13,
    // gives -1 and leaves the list without a selection while the field still shows it.
    for (auto [edit, list] : {std::pair{face_edit_, face_list_}, {style_edit_, style_list_}, {size_edit_, size_list_}})
      list->SetItemIndex(EntryForText(list->Items(), edit->Text()));
    if (!color_box_) return;
    strike_out_->SetChecked(style.Contains(fsStrikeOut));
    underline_->SetChecked(style.Contains(fsUnderline));
    // Compared as RGB values, so a system colour that comes to the same value as a named one
    // selects that name.
    const TColor rgb = ColorToRGB(font->Color());
    int color_index = -1;
    for (const NamedFontColor& named : kFontColors) {
      color_box_->Items()->Add(named.name);
      if (color_index < 0 && ColorToRGB(named.color) == rgb) color_index = color_box_->Items()->Count() - 1;
    }
    if (color_index < 0) {
      // A colour outside the sixteen stays on offer as it is.
      color_box_->Items()->Add("Custom");
      // "Custom" follows the sixteen names, so its index is 16, just past kFontColors. Read relies
      // on that to leave the caller's colour alone.
      color_index = color_box_->Items()->Count() - 1;
    }
    color_box_->SetItemIndex(color_index);
  }

  TListBox* ListOf(TObject* edit) const {
    // Any other control, or none, gives nullptr. FormKeyDown depends on this to ignore keys
    // pressed outside the three fields.
    return edit == face_edit_    ? face_list_
           : edit == style_edit_ ? style_list_
           : edit == size_edit_  ? size_list_
                                 : nullptr;
  }
  TEdit* EditOf(TObject* list) const {
    return list == face_list_    ? face_edit_
           : list == style_list_ ? style_edit_
           : list == size_list_  ? size_edit_
                                 : nullptr;
  }

  // A list's choice goes into its field; typing in a field shows the nearest entry in the list.
  void ListClick(TObject* sender) {
    auto* list = static_cast<TListBox*>(sender);
    if (list->ItemIndex() >= 0) {
      TEdit* edit = EditOf(list);
      edit->SetText(list->Items()->Get(list->ItemIndex()));
      edit->SelectAll();
    }
    ShowSample();
  }

  void EditChange(TObject* sender) {
    TListBox* list = ListOf(sender);
    if (list == nullptr) return;
    const int index = EntryForText(list->Items(), static_cast<TEdit*>(sender)->Text());
    // Text that matches nothing leaves the list's selection where it was. The sample is refreshed
    // all the same, since a face or size outside the list can still be valid.
    if (index >= 0) list->SetItemIndex(index);
    ShowSample();
  }

  // Leaving a name field completes what was typed to the entry it found.
  void EditExit(TObject* sender) {
    auto* edit = static_cast<TEdit*>(sender);
    TListBox* list = ListOf(edit);
    const int index = EntryForText(list->Items(), edit->Text());
    // The comparison avoids setting a text that is already right. It respects case, so "arial" is
    // rewritten as "Arial"; a name that finds no entry stays as typed.
    if (index >= 0 && edit->Text() != list->Items()->Get(index)) edit->SetText(list->Items()->Get(index));
  }

  void EffectClick(TObject*) { ShowSample(); }
  void ColorChange(TObject*) {
    // Read applies the box's colour only once this is set. Until then the font keeps the caller's
    // exact colour value, even if a named colour with the same RGB is shown.
    color_chosen_ = true;
    ShowSample();
  }

  // Up, Down, Page Up and Page Down in a field move in its list.
  void FormKeyDown(TObject*, uint16_t& key, TShiftState shift) {
    if (key != VK_UP && key != VK_DOWN && key != VK_PRIOR && key != VK_NEXT) return;
    // While the list handles the forwarded key the field is still the active control, so without
    // this flag the preview would forward the same key again without end.
    if (!shift.Empty() || forwarding_key_) return;
    TListBox* list = ListOf(ActiveControl());
    if (list == nullptr) return;
    // The list hears the key as its own; the form's preview lets it pass this time.
    forwarding_key_ = true;
    try {
      list->Perform(WM_KEYDOWN, key, 0);
    } catch (...) {
      forwarding_key_ = false;
      throw;
    }
    forwarding_key_ = false;
    // Marks the key as used, so the field does not act on it too.
    key = 0;
  }

  // What the fields say now; false (with `problem` set) when they do not make a font.
  bool Read(TFont* font, std::string* problem) {
    // Starts from the caller's font, so whatever the window does not offer is carried over. It
    // also wipes what an earlier call left in the same object, which matters for chosen_ when OK
    // is pressed again after a refusal.
    font->Assign(dialog_->Font());
    std::string face = face_edit_->Text();
    face.erase(0, face.find_first_not_of(' '));
    face.erase(face.find_last_not_of(' ') + 1);
    // The start of a name means the entry it finds; a name not in the list is taken as it is.
    const int face_index = EntryForText(face_list_->Items(), face);
    if (face_index >= 0) face = face_list_->Items()->Get(face_index);
    // A face that is not in the list is refused only with fdForceFontExist; an empty one is always
    // refused.
    if (face.empty() || (dialog_->Options().Contains(fdForceFontExist) && face_index < 0)) {
      *problem = "There is no font with that name.\nChoose a font from the list of fonts.";
      return false;
    }
    const int style_index = EntryForText(style_list_->Items(), style_edit_->Text());
    if (style_index < 0) {
      *problem = "There is no style of this font by that name.\nChoose a style from the list of styles.";
      return false;
    }
    const std::string size_text = size_edit_->Text();
    // At most four digits are accepted, which keeps std::stoi in range: "9999" is read, while
    // "12345", "-8" and "10.5" give 0 and are refused below.
    const bool digits = !size_text.empty() && size_text.size() <= 4 &&
                        std::all_of(size_text.begin(), size_text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int size = digits ? std::stoi(size_text) : 0;
    if (size <= 0) {
      *problem = "Size must be a number.";
      return false;
    }
    const int low = dialog_->MinFontSize(), high = dialog_->MaxFontSize();
    // The limits count only when they form a real range. With both at 0, high > 0 fails and every
    // positive size passes; with 8 and 72, a size of 6 is refused.
    if (dialog_->Options().Contains(fdLimitSize) && high >= low && high > 0 && (size < low || size > high)) {
      *problem = "Size must be between " + std::to_string(low) + " and " + std::to_string(high) + " points.";
      return false;
    }
    TFontStyles style;
    if (style_index & 1) style << fsItalic;
    if (style_index & 2) style << fsBold;
    if (color_box_) {
      if (strike_out_->Checked()) style << fsStrikeOut;
      if (underline_->Checked()) style << fsUnderline;
      const int color_index = color_box_->ItemIndex();
      // "Custom" at index 16 fails the last test, so choosing it after another colour brings back
      // the caller's colour, which the Assign above has put in the font.
      if (color_chosen_ && color_index >= 0 && color_index < static_cast<int>(std::size(kFontColors)))
        font->SetColor(kFontColors[color_index].color);
    } else {
      // Without the effects the caller's underline and strikeout stay as they were.
      const TFontStyles kept = dialog_->Font()->Style();
      if (kept.Contains(fsUnderline)) style << fsUnderline;
      if (kept.Contains(fsStrikeOut)) style << fsStrikeOut;
    }
    // The charset is touched only when the face really changes, ignoring case. Keeping the face
    // therefore keeps the caller's charset, which must be compared before SetName replaces the old
    // name.
    if (LowerText(face) != LowerText(font->Name())) {
      // A symbol face draws its own characters; leaving one returns to the ordinary ones.
      if (IsSymbolFont(face))
        font->SetCharset(SYMBOL_CHARSET);
      else if (font->Charset() == SYMBOL_CHARSET)
        font->SetCharset(DEFAULT_CHARSET);
    }
    font->SetName(face);
    font->SetStyle(style);
    font->SetSize(size);
    return true;
  }

  void ShowSample() {
    TFont font;
    std::string problem;
    // While the fields do not make a font, for example when the size is empty, the sample keeps
    // its last good font and no message appears; only OK reports the problem.
    if (Read(&font, &problem)) sample_->Font()->Assign(&font);
    sample_->Invalidate();
  }

  void OKClick(TObject*) {
    std::string problem;
    // On a refusal the message is shown and the window stays open. chosen_ is complete only after
    // a successful Read, which is the only way to mrOk here.
    if (!Read(&chosen_, &problem)) {
      Ask(problem, mtWarning, {mrOk}, mrOk);
      return;
    }
    SetModalResult(mrOk);
  }

  // Borrowed from the caller, and its font is read again on each Read, so it must outlive the form
  // and its font should not change while the window is open.
  TFontDialog* dialog_;
  TFont chosen_;
  bool color_chosen_ = false;
  bool forwarding_key_ = false;
  TEdit *face_edit_ = nullptr, *style_edit_ = nullptr, *size_edit_ = nullptr;
  TListBox *face_list_ = nullptr, *style_list_ = nullptr, *size_list_ = nullptr;
  TCheckBox *strike_out_ = nullptr, *underline_ = nullptr;
  TComboBox* color_box_ = nullptr;
  TFontSample* sample_ = nullptr;
  TButton* ok_ = nullptr;
};

}  // namespace

bool RunFontDialogWindow(TFontDialog* dialog) {
  TFontDialogForm form(dialog);
  if (form.RunModal() != mrOk) return false;
  // The caller's font is written only here, after OK; until then the window works on copies, so
  // Cancel needs nothing undone.
  dialog->Font()->Assign(form.Chosen());
  return true;
}

}  // namespace vcl
