#pragma once
// Busy reports of long operations. The cube component owns the handler; slices and views report through the
// cube's closure, so they need only this header, not the cube itself.
#include <cstdint>

#include "vcl/classes/closure.h"
#include "vcl/classes/typinfo.h"

namespace vcl {
class TObject;
}

namespace Quorincube {

// The kind of a long operation.
enum TWaitActionType : uint8_t {
  wat_open,
  wat_save,
  wat_permutation,
  wat_filtering,
  wat_view_levels,
  wat_sorting,
  wat_chart_rebuild
};
VCL_ENUM(TWaitActionType, "wat_open", "wat_save", "wat_permutation", "wat_filtering", "wat_view_levels", "wat_sorting",
         "wat_chart_rebuild")

using TActionWaitEvent = vcl::TClosure<void(vcl::TObject* Sender, TWaitActionType action, bool start)>;
VCL_EVENT(TActionWaitEvent)

// A scoped busy report: the handler hears start once (when there is a component and a handler) and stop when
// the scope ends.
class ActionWorking {
 public:
  ActionWorking(vcl::TObject* component, TWaitActionType kind, TActionWaitEvent handler, bool start_now = true);
  ~ActionWorking() { stop(); }
  ActionWorking(const ActionWorking&) = delete;
  ActionWorking& operator=(const ActionWorking&) = delete;
  void start();
  void stop();

 private:
  vcl::TObject* component_;
  TWaitActionType kind_;
  TActionWaitEvent handler_;
  bool started_ = false;
};

}  // namespace Quorincube
