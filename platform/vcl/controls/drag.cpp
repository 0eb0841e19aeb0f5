/*
 * Runs one drag at a time through a single DragManager. DragInit arms it, Start obtains the drag
 * object, MoveTo looks for the target and tells the old and the new one, and DragDone delivers the
 * drop or the leave and reports the end to the object. Dock drags take the same path but talk to
 * dock sites directly instead of sending CM_DRAG. Handlers called on the way may end the drag or
 * free controls, so the source and the target are held through TControlRef and the manager's
 * object is checked again after such calls.
 */
#include "vcl/controls/drag.h"

#include <cstdlib>

#include "vcl/controls/input.h"

namespace vcl {

TCursor TDragObject::GetDragCursor(bool accepted, int, int) {
  return accepted ? crDrag : crNoDrop;
}
void TDragObject::Finished(TObject*, int, int, bool) {}

void TBaseDragControlObject::Finished(TObject* target, int x, int y, bool accepted) {
  // EndDrag has no accepted flag, so a nil target is how it learns of a refusal.
  if (!accepted) target = nullptr;
  EndDrag(target, x, y);
}

void TBaseDragControlObject::EndDrag(TObject* target, int x, int y) {
  if (TControl* c = Control()) c->DoEndDrag(target, x, y);
}

TObject* TBaseDragControlObject::DragSource() {
  TControl* c = Control();
  // Once the control is gone the drag object itself stands in as the source.
  return c ? static_cast<TObject*>(c) : this;
}

void TDragDockObject::EndDrag(TObject* target, int x, int y) {
  if (TControl* c = Control()) c->DoEndDock(target, x, y);
}

namespace {

// The dock site under a screen point for a client: the nearest window with DockSite from the control under the
// point up, neither the client nor one of its own children.
TWinControl* FindDockSite(TPoint screen, TControl* client) {
  for (TControl* c = FindDragTarget(screen, false); c; c = c->Parent()) {
    if (c == client) return nullptr;
    auto* site = dynamic_cast<TWinControl*>(c);
    if (site && site->DockSite()) {
      // Docking into a site inside the client would make the control its own ancestor; walking up
      // the parents finds that case.
      for (TControl* up = site; up; up = up->Parent())
        if (up == client) return nullptr;
      return site;
    }
  }
  return nullptr;
}

// Docks the drag's control into a site at a screen point; false when its present host keeps it (OnUnDock).
bool DockInto(TDragDockObject* dock, TWinControl* site, TPoint screen) {
  TControl* client = dock->Control();
  if (!client) return false;
  // DoUnDock can run handlers that free either control, so both are checked before the move.
  TControlRef keep_site(site), keep_client(client);
  if (TWinControl* host = client->HostDockSite(); host && host != site && !host->DoUnDock(site, client)) return false;
  if (!keep_site.Get() || !keep_client.Get()) return false;
  const TPoint p = site->ScreenToClient(screen);
  client->SetParent(site);
  client->SetBounds(p.x, p.y, client->Width(), client->Height());
  client->SetHostDockSite(site);
  site->DockDrop(dock, p.x, p.y);
  return true;
}

}  // namespace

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
    // Set before the start handler runs, so that a move arriving meanwhile does not start the drag
    // twice; MoveTo returns while there is no object.
    started = true;
    TControlRef keep(src);
    if (src->DragKind() == dkDock) {
      TDragDockObject* obj = nullptr;
      src->DoStartDock(obj);
      if (!keep.Get() || !armed) return;
      // The manager frees the object only when it made it; one supplied by the handler is not
      // deleted here.
      owns = obj == nullptr;
      object = obj ? obj : new TDragDockObject(src);
    } else {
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
    }
    // The drag now holds the mouse; the source's capture ends.
    SetCaptureControl(nullptr);
    MoveTo(pos);
  }

  // Sends one drag message to a target; true when it accepted.
  bool Send(TControl* target, TDragMessage msg, TPoint pos) {
    if (auto* dock = dynamic_cast<TDragDockObject*>(object)) {
      // Dock sites hear DockOver; the drop itself is DragDone's.
      auto* site = dynamic_cast<TWinControl*>(target);
      if (!site || msg == dmDragDrop) return false;
      const TPoint p = site->ScreenToClient(pos);
      bool accept = false;
      site->DockOver(dock, p.x, p.y,
                     msg == dmDragEnter   ? dsDragEnter
                     : msg == dmDragLeave ? dsDragLeave
                                          : dsDragMove,
                     accept);
      return accept;
    }
    TDragRec rec;
    rec.Pos = pos;
    rec.Source = object;
    rec.Target = target;
    // The record lives on this stack frame, so a handler must not keep the pointer. A nonzero
    // answer means accepted.
    return target->Perform(CM_DRAG, msg, reinterpret_cast<LPARAM>(&rec)) != 0;
  }

  void MoveTo(TPoint pos) {
    if (!object) return;
    object->drag_pos_ = pos;
    auto* dock = dynamic_cast<TDragDockObject*>(object);
    TControl* target = dock ? FindDockSite(pos, dock->Control()) : FindDragTarget(pos, false);
    TControl* current = object->drag_target_.Get();
    if (target != current) {
      if (current) Send(current, dmDragLeave, pos);
      // The leave handler may have ended the drag, and the object is then gone.
      if (!object) return;
      object->drag_target_ = target;
      accepted = target ? Send(target, dmDragEnter, pos) : false;
    } else if (target) {
      accepted = Send(target, dmDragMove, pos);
    }
    if (!object) return;
    TControl* t = object->drag_target_.Get();
    // The cursor hook gets client coordinates of the target, or screen coordinates when there is
    // none.
    TPoint p = t ? t->ScreenToClient(pos) : pos;
    SetCursor(ScreenCursor(object->GetDragCursor(accepted, p.x, p.y)));
  }

  // Clears the state without freeing the object: DragDone and DragForget copy object and owns
  // beforehand and do the deleting themselves.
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

bool DragStarted() {
  return DragManager::Get().armed && DragManager::Get().started;
}

bool DragMouseMove(TPoint screen) {
  DragManager& m = DragManager::Get();
  if (!m.armed) return false;
  if (!m.source.Get()) {
    DragDone(false);
    return false;
  }
  if (!m.started) {
    // With a threshold of 5 and a press at 100, 100, a move to 104, 103 starts nothing and one to
    // 105, 100 does.
    if (std::abs(screen.x - m.start.x) >= m.threshold || std::abs(screen.y - m.start.y) >= m.threshold) m.Start(screen);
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
  // The target is not looked up again: the drop goes to the one the last move found.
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
  // Either the drag was merely armed, or it ended inside the start handler before an object was
  // stored; nobody is told.
  if (!started || !object) return;
  TPoint pos = object->DragPos();
  TControl* target = object->drag_target_.Get();
  // A target freed since the last move reads as nil, which turns the drop into a refusal.
  accepted = drop && target && accepted;
  object->cancelling_ = !drop;
  if (auto* dock = dynamic_cast<TDragDockObject*>(object)) {
    auto* site = dynamic_cast<TWinControl*>(target);
    bool docked = false;
    // Worked out before docking, because handlers run by the docking may free the site.
    const TPoint p = site && accepted ? site->ScreenToClient(pos) : Point(0, 0);
    if (site && accepted) {
      TControlRef keep_site(site);
      docked = DockInto(dock, site, pos) && keep_site.Get();
    } else if (site) {
      m.object = object;
      m.Send(site, dmDragLeave, pos);
      m.object = nullptr;
    }
    object->Finished(docked ? site : nullptr, docked ? p.x : 0, docked ? p.y : 0, docked);
    SetCursor(ScreenCursor(crDefault));
    if (owns) delete object;
    return;
  }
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
    // The drop handler may have freed the target; Finished then gets nil and 0, 0.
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
  // An object supplied by the start handler is left alone; deleting nil does nothing.
  TDragObject* object = m.owns ? m.object : nullptr;
  m.Reset();
  delete object;
}

}  // namespace vcl
