/*
 * Builds the modal window that shows version lines and the dumps of a grid's engine view and
 * slice, and reports the files written from it. show_statistics_window creates the form, fills its
 * memo from statistics_text, runs it and deletes it before returning. Two pieces of state outlive
 * the window, both function-local statics: the remembered rectangle and the file listener. The
 * button handlers write under relative names, then pass the grid and the resolved path to that
 * listener.
 */
#include "components/grid/statistic_form.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <utility>

#include "components/cube/quorin_cube.h"
#include "components/grid/quorin_grid.h"
#include "components/slice/quorin_slice.h"
#include "components/export/view_dump.h"
#include "nucla/version.h"
#include "olap/query/slice.h"
#include "olap/query/view.h"
#include "olap/store/version.h"
#include "tekvar/record_source.h"
#include "tekvar/value_ops.h"
#include "vcl/controls/window.h"

namespace Quorincube {

namespace {
vcl::TRect& remembered() {
  static vcl::TRect bounds(0, 0, 0, 0);
  return bounds;
}

TStatisticsFileListener& file_listener() {
  static TStatisticsFileListener listener;
  return listener;
}

// The buttons write to the current folder; the listener hears where that is.
void tell_file_written(vcl::TWinControl* grid, const std::string& name) {
  // Calling an empty std::function throws std::bad_function_call, so an unset listener ends the
  // call here.
  if (!file_listener()) return;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(name, error);
  // If the path can't be resolved, the listener gets the bare name instead.
  file_listener()(grid, error ? name : full.lexically_normal().string());
}

std::string version_line(const nucla::version_info_t& v) {
  // snprintf keeps at most 511 characters, so an overlong description is cut along with the line's
  // newline.
  char buf[512];
  std::snprintf(buf, sizeof buf, "  %s %s (0x%x) %s\n", v.name, v.version_text, v.version, v.description);
  return buf;
}
}  // namespace

TStatisticsFileListener set_statistics_file_listener(TStatisticsFileListener listener) {
  return std::exchange(file_listener(), std::move(listener));
}

vcl::TRect statistics_window_rect() {
  return remembered();
}
void set_statistics_window_rect(const vcl::TRect& r) {
  remembered() = r;
}

TStatisticForm::TStatisticForm(vcl::TComponent* owner) : vcl::TForm(owner), component_(owner) {
  SetCaption("QuorinCube components information");
  vcl::TBorderIcons icons = BorderIcons();
  icons >> vcl::biMinimize;
  icons >> vcl::biMaximize;
  SetBorderIcons(icons);
  SetPosition(vcl::poDesktopCenter);
}

void TStatisticForm::DoShow() {
  // The modal loop disabled every other window; the grid's form stays usable behind this one.
  if (vcl::TCustomForm* main = vcl::MainForm())
    if (main != this && main->HandleAllocated()) EnableWindow(main->Handle(), 1);
  vcl::TForm::DoShow();
}

std::string statistics_text(vcl::TWinControl* control) {
  std::string text = "Component version: " + TQuorinCube::version_str() + "\n";
  text += "library versions: \n";
  for (const nucla::version_info_t* version : {&VXOLAP::engine_version(), &nucla::utility_library_version(),
                                               &tekvar::type_library_version(), &::dataset_library_version()})
    text += version_line(*version);
  // From here the text grows only as far as the state allows: a control that isn't a TQuorinGrid,
  // or a grid whose active_view gives null, gets the version lines alone.
  auto* grid = dynamic_cast<TQuorinGrid*>(control);
  if (!grid) return text;
  VXOLAP::View* view = grid->active_view(false);
  if (!view) return text;
  std::ostringstream os;
  os << "View: " << std::endl << *view << std::endl << "Slice: " << std::endl;
  // The Slice heading is already written, so it stands with nothing under it when either pointer
  // is null.
  if (TQuorinSlice* slice = grid->view()->Slice())
    if (VXOLAP::Slice* engine_slice = slice->slice(false)) os << *engine_slice;
  os << std::endl;
  return text + "\n" + os.str();
}

void show_statistics_window(vcl::TWinControl* grid) {
  auto* form = new parented_form_t<TStatisticForm>(grid, grid->HandleAllocated() ? grid->Handle() : nullptr);
  try {
    form->SetBounds(0, 0, 560, 420);
    auto* closer = new vcl::TButton(form);
    closer->SetParent(form);
    // Spans x from -100 to -25 and so stays out of sight, yet gives Esc (Cancel) and Enter
    // (Default) a button whose modal result ends ShowModal.
    closer->SetBounds(-100, 0, 75, 25);
    closer->SetTabStop(false);
    closer->SetCancel(true);
    closer->SetDefault(true);
    closer->SetModalResult(vcl::mrOk);

    // The panel gets its buttons before it joins the form, so that they get their windows with the panel's.
    auto* panel = new vcl::TPanel(form);
    panel->SetBevelOuter(vcl::bvNone);
    panel->SetCaption("");
    auto* out_view = new vcl::TButton(form);
    out_view->SetParent(panel);
    out_view->SetCaption("Out view");
    out_view->SetBounds(5, 5, 75, 25);
    out_view->SetName("btnOutView");
    out_view->OnClick = [grid](vcl::TObject* sender) {
      if (auto* quorin_grid = dynamic_cast<TQuorinGrid*>(grid)) {
        quorin_grid->PrintViewData(sender);
        tell_file_written(grid, "_view_out.lst");  // the name PrintViewData writes
      }
    };
    auto* save_csv = new vcl::TButton(form);
    save_csv->SetParent(panel);
    save_csv->SetCaption("Save to CSV");
    save_csv->SetBounds(out_view->Left() + out_view->Width() + 5, 5, 75, 25);
    save_csv->SetName("btnSaveCSV");
    save_csv->OnClick = [grid](vcl::TObject*) {
      auto* quorin_grid = dynamic_cast<TQuorinGrid*>(grid);
      if (!quorin_grid || !quorin_grid->view()) return;
      TQuorinSlice* slice = quorin_grid->view()->Slice();
      if (!slice) return;
      if (auto* cube = dynamic_cast<TQuorinCube*>(slice->Cube())) {
        cube->ExportData("_cube_save.csv", 0);
        tell_file_written(grid, "_cube_save.csv");
      }
    };
    // 25 + 10 = 35, which leaves 5 pixels above and below the buttons.
    panel->SetHeight(out_view->Height() + 10);
    panel->SetAlign(vcl::alBottom);
    panel->SetParent(form);

    auto* memo = new vcl::TMemo(form);
    memo->SetParent(form);
    memo->SetName("memo");
    memo->SetAlign(vcl::alClient);
    memo->SetReadOnly(true);
    memo->SetColor(vcl::clBtnFace);
    memo->SetWantReturns(false);
    memo->SetWantTabs(false);
    memo->SetScrollBars(vcl::ssBoth);
    memo->SetLinesText(statistics_text(grid));
    // The text has the focus, so that Enter reaches the default button rather than a focused "Out view".
    memo->SetTabOrder(0);

    const vcl::TRect bounds = remembered();
    // All zeros means no rectangle was stored, so the constructor's centred position and the 560
    // by 420 size stay. Otherwise poDesigned must replace poDesktopCenter, or showing the form
    // would centre it again and lose the remembered place.
    if (!(bounds.left == 0 && bounds.top == 0 && bounds.right == 0 && bounds.bottom == 0)) {
      form->SetPosition(vcl::poDesigned);
      form->SetBoundsRect(bounds);
    }
    form->ShowModal();
    // Read while the form still exists; if ShowModal throws, the earlier rectangle is kept.
    remembered() = form->BoundsRect();
  } catch (...) {
    // The form owns the controls made above, so deleting it frees those already built.
    delete form;
    throw;
  }
  delete form;
}

}  // namespace Quorincube
