// What the demo needs beyond the class library's controls: the splash picture.
#pragma once

#include <memory>

#include "vcl/graphics/graphics.h"

namespace demo {

// The splash picture shown while nothing is open: the product name on a soft gradient, 360 x 160 pixels.
std::unique_ptr<vcl::TBitmap> SplashPicture();

}  // namespace demo
