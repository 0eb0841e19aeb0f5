#pragma once
// The runtime package as a whole: what a design-time host calls to put its components on the palette.
namespace Quorincube {

// Puts the cube, slice, grid and scroll box on the "Quorin Cube" palette page (called by a design-time host).
void Register();

}  // namespace Quorincube
