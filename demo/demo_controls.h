// What the demo needs beyond the class library's controls: the splash picture, and menus dropped down as windows
// on a desktop.
#pragma once

#include <memory>

#include "vcl/controls/menus.h"
#include "vcl/graphics/graphics.h"

namespace demo {

// The splash picture shown while nothing is open: the product name on a soft gradient, 360 x 160 pixels.
std::unique_ptr<vcl::TBitmap> SplashPicture();

// Drops menus down as real windows while a desktop is shown: installs the popup handler and the menu-bar handler,
// which show a menu's items in a borderless window under the point and wait for a click or the keys (arrows,
// Enter, an item's letter). An item with items of its own opens them beside it; a click elsewhere, or Esc, closes
// the menu without a choice.
void InstallDropDownMenus();

}  // namespace demo
