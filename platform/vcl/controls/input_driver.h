// The input driver: drives controls as a user would, through the input router (never by calling handlers).
// Points are in the named control's client coordinates; without a point, the centre of its client area.
// Modifier keys in `shift` are held as key state for the duration of the gesture (not typed as key presses).
// Each Click/RightClick/Drag starts 1 s of virtual time after the previous gesture, so two calls never merge
// into a double click; DblClick presses twice at the same virtual moment.
#pragma once

#include <optional>
#include <string>

#include "vcl/controls/input.h"

namespace ui::input_driver {

using vcl::TControl;
using vcl::TPoint;
using vcl::TShiftState;

TPoint Center(const TControl* control);
void MoveTo(const TControl* control, std::optional<TPoint> point = std::nullopt);
void Click(const TControl* control, std::optional<TPoint> point = std::nullopt, TShiftState shift = {});
void DblClick(const TControl* control, std::optional<TPoint> point = std::nullopt, TShiftState shift = {});
// A right press and release; the popup item chosen by the popup handler is clicked before this returns.
void RightClick(const TControl* control, std::optional<TPoint> point = std::nullopt, TShiftState shift = {});
void MouseDown(const TControl* control, TPoint point, vcl::TMouseButton button = vcl::mbLeft, TShiftState shift = {});
void MouseUp(const TControl* control, TPoint point, vcl::TMouseButton button = vcl::mbLeft, TShiftState shift = {});
// Press on `from` at `p`, move in `steps` equal steps to `q` on `to`, release there.
void Drag(const TControl* from, TPoint p, const TControl* to, TPoint q, int steps = 4, TShiftState shift = {});
// A key press and release with the modifiers held.
void Press(uint16_t vk, TShiftState shift = {});
void KeyDown(uint16_t vk, TShiftState shift = {});
void KeyUp(uint16_t vk, TShiftState shift = {});
// Types UTF-8 text into the focused control, byte by byte as WM_CHAR.
void Type(const std::string& text);
// Runs posted messages and paints until nothing is left.
void Pump();
vcl::TCursor CurrentCursor();
// Writes what the control shows now (after a Pump) as PNG: its part of the form's backing store when it is on a
// shown form, else a fresh painting of it.
void SavePNG(const TControl* control, const std::string& path);
// The colour (0x00BBGGRR) at a client point of a control on a shown form, after a Pump; CLR_INVALID elsewhere.
uint32_t PixelAt(const TControl* control, TPoint point);
// Records every drawing call on the form's backing store into `list` (nullptr stops).
void Record(vcl::TWinControl* form, vcl::TDrawList* list);
// A fresh desktop: every form hidden state, focus, capture, keys, hover and handlers forgotten.
void Reset();

}  // namespace ui::input_driver
