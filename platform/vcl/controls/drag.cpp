#include "vcl/controls/drag.h"

#include <cstdlib>

#include "vcl/controls/input.h"

namespace vcl {

TCursor TDragObject::GetDragCursor(bool accepted, int, int) { return accepted ? crDrag : crNoDrop; }
void TDragObject::Finished(TObject*, int, int, bool) {}

void TBaseDragControlObject::Finished(TObject* target, int x, int y, bool accepted) {
  if (!accepted) target = nullptr;
  EndDrag(target, x, y);
}

void TBaseDragControlObject::EndDrag(TObject* target, int x, int y) {
  if (TControl* c = Control()) c->DoEndDrag(target, x, y);
}

TObject* TBaseDragControlObject::DragSource() {
  TControl* c = Control();
  return c ? static_cast<TObject*>(c) : this;
}

TCursor TDragControlObject::GetDragCursor(bool accepted, int, int) {
  TControl* c = Control();
  return accepted ? (c ? c->DragCursor() : crDrag) : crNoDrop;
}

struct DragManager {
  TControlRef source;
  TDragObject* object = nullptr;
  bool owns = false;
  bool armed = false;
  bool started = false;
  bool accepted = false;
  TPoint start{};
  int threshold = 0;

  static DragManager& Get() {
    static DragManager m;
    return m;
  }

  void Start(TPoint pos) {
    TControl* src = source.Get();
    if (!src) {
      Reset();
      return;
    }
    started = true;
    TControlRef keep(src);
    TDragObject* obj = nullptr;
    src->DoStartDrag(obj);
    if (!keep.Get() || !armed) return;  // the handler ended the drag or freed the source
    if (obj) {
      object = obj;
      owns = false;
    } else {
      object = new TDragControlObject(src);
      owns = true;
    }
    // The drag now holds the mouse; the source's capture ends.
    SetCaptureControl(nullptr);
    MoveTo(pos);
  }

  // Sends one drag message to a target; true when it accepted.
  bool Send(TControl* target, TDragMessage msg, TPoint pos) {
    TDragRec rec;
    rec.Pos = pos;
    rec.Source = object;
    rec.Target = target;
    return target->Perform(CM_DRAG, msg, reinterpret_cast<LPARAM>(&rec)) != 0;
  }

  void MoveTo(TPoint pos) {
    if (!object) return;
    object->drag_pos_ = pos;
    TControl* target = FindDragTarget(pos, false);
    TControl* current = object->drag_target_.Get();
    if (target != current) {
      if (current) Send(current, dmDragLeave, pos);
      if (!object) return;
      object->drag_target_ = target;
      accepted = target ? Send(target, dmDragEnter, pos) : false;
    } else if (target) {
      accepted = Send(target, dmDragMove, pos);
    }
    if (!object) return;
    TControl* t = object->drag_target_.Get();
    TPoint p = t ? t->ScreenToClient(pos) : pos;
    SetCursor(ScreenCursor(object->GetDragCursor(accepted, p.x, p.y)));
  }

  void Reset() {
    source = TControlRef();
    object = nullptr;
    owns = false;
    armed = started = accepted = false;
  }
};

void DragInit(TControl* source, bool immediate, int threshold) {
  DragManager& m = DragManager::Get();
  m.Reset();
  m.source = source;
  m.armed = true;
  m.threshold = threshold;
  GetCursorPos(&m.start);
  if (immediate) m.Start(m.start);
}

TControl* DragSourceControl() {
  DragManager& m = DragManager::Get();
  return m.armed ? m.source.Get() : nullptr;
}

bool DragStarted() { return DragManager::Get().armed && DragManager::Get().started; }

bool DragMouseMove(TPoint screen) {
  DragManager& m = DragManager::Get();
  if (!m.armed) return false;
  if (!m.source.Get()) {
    DragDone(false);
    return false;
  }
  if (!m.started) {
    if (std::abs(screen.x - m.start.x) >= m.threshold || std::abs(screen.y - m.start.y) >= m.threshold)
      m.Start(screen);
    return true;
  }
  m.MoveTo(screen);
  return true;
}

bool DragMouseUp(TPoint screen) {
  DragManager& m = DragManager::Get();
  if (!m.armed) return false;
  if (!m.started) {
    // Released before the drag began: an ordinary click on the source.
    m.Reset();
    return false;
  }
  if (m.object) m.object->drag_pos_ = screen;
  DragDone(true);
  return true;
}

void DragDone(bool drop) {
  DragManager& m = DragManager::Get();
  if (!m.armed) return;
  bool started = m.started;
  TDragObject* object = m.object;
  bool owns = m.owns;
  bool accepted = m.accepted;
  m.Reset();  // handlers below may start the next drag
  if (!started || !object) return;
  TPoint pos = object->DragPos();
  TControl* target = object->drag_target_.Get();
  accepted = drop && target && accepted;
  object->cancelling_ = !drop;
  if (target) {
    TControlRef keep(target);
    if (accepted) {
      m.object = object;  // keeps Send's drag record pointing at the object
      m.Send(target, dmDragDrop, pos);
    } else {
      m.object = object;
      m.Send(target, dmDragLeave, pos);
    }
    m.object = nullptr;
    target = keep.Get();
  }
  TPoint p = target && accepted ? target->ScreenToClient(pos) : Point(0, 0);
  object->Finished(accepted ? target : nullptr, p.x, p.y, accepted);
  SetCursor(ScreenCursor(crDefault));
  if (owns) delete object;
}

TControl* FindDragTarget(TPoint screen, bool allow_disabled) {
  TWinControl* window = WindowFromPoint(screen);
  if (!window) return nullptr;
  TControl* control = window->ControlAtPos(window->ScreenToClient(screen), allow_disabled);
  return control ? control : window;
}

void DragForget(TControl* control) {
  DragManager& m = DragManager::Get();
  if (!m.armed || m.source.Get() != control) return;
  TDragObject* object = m.owns ? m.object : nullptr;
  m.Reset();
  delete object;
}

}  // namespace vcl
