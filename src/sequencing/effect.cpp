/*
 * Holds the one effect table and the default PreRender, which clears the frame.
 */
#include "sequencing/effect.h"

#include "render/renderer.h"

EffectTable effectTable;

void Effect::PreRender() { TheRenderer().ClearFrame(); }
