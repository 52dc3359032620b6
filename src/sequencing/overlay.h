// The global fades, flashes, final darkening, zoom and stretch, drawn over whatever effect runs.
#pragma once

void DrawFadeOverlay();
