#pragma once

// The picture shown while the effects are built: drawn once, then presented.
void DrawLoadingScreen();
