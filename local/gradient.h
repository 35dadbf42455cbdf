// The window background gradients (text/gradient.h) drawn on the system's
// windows: 256 horizontal strips, a full colour at the top darkening to
// black at the bottom.
#pragma once

#include <cstdint>

#include <corvix/platform/platform.h>
#include <corvix/text/gradient.h>

namespace corvix::local {

// Draws the gradient on a device context (an HDC) over a surface of the
// given size in pixels. Rows outside every strip are left as they are.
void DrawGradient(text::Gradient g, std::uintptr_t deviceContext, int width, int height);

// Paints the window's client area with the gradient, once; nothing redraws
// it. A window that is not there (0, destroyed) is left alone.
void FormGradient(text::Gradient g, platform::Window window);
void FormGradientRed(platform::Window window);
void FormGradientGreen(platform::Window window);
void FormGradientBlue(platform::Window window);
void FormGradientMagenta(platform::Window window);
void FormGradientYellow(platform::Window window);
void FormGradientGrey(platform::Window window);

}  // namespace corvix::local
