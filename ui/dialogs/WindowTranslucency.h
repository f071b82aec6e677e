#pragma once

// Whether a window's transparent pixels show what lies beneath it. On X11 that
// takes a compositing manager, which owns the selection _NET_WM_CM_S<screen>;
// without one the X server shows transparent pixels black. Other platforms
// (Wayland, offscreen) always blend.
namespace WindowTranslucency {
bool available();
} // namespace WindowTranslucency
