#pragma once
// Fills the seams through which the lower layers reach the higher ones: the
// base's message and text services, the render engine's services and device
// listeners, and the toolkit's services. Once, first thing at start-up; tests
// that run a subsystem with its real neighbours call it too.
void InstallServices();
// The downloader's skin hand-over; after the start mode is known.
void InstallDownloadServices();
