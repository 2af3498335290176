#pragma once
// The dashboard texture: the clocks texture ("CLOCKS~T", the render target
// that the cockpit's dashboard shows) that the car's dashboard is drawn into
// while the dashboard is in view, and the frame's dashboard inset: the same texture shown as a
// small picture when the car's own dashboard is not drawn in the cockpit.

#include <cstdint>

struct Material;

// The background a dash style (1..6) clears its texture with, 0xAARRGGBB;
// 0 for any other style, which draws no dashboard. Style 2 is white, or mid
// grey while textures are drawn with doubled brightness.
uint32_t DashboardBackground(int style, bool doubleBrightness);

// Makes the clocks texture the render target, cleared with the background,
// and gives its material; null when there is no texture. The style's drawing
// follows, then EndDashboardTexture restores the back buffer. Call inside the
// frame's scene before the 3D view.
Material* BeginDashboardTexture(uint32_t background);
void EndDashboardTexture();

// The frame's dashboard inset. Frame lifetime: the race frame keeps the
// material DrawCarDashboard gave (or null) before the cars are drawn; the car
// drawing drops it when it draws a steering wheel (the dashboard is then in
// the cockpit) or a car that is not solid; the frame shows what is left.
void KeepDashboardInset(Material* material);
void DropDashboardInset();
Material* DashboardInset();
