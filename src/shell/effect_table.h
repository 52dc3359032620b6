// Filling the effect table: the shell knows every effect, the sequencer only the Effect interface.
#pragma once

// Constructs the ten effects in index order into the table (the count is set first).
void BuildEffectTable();
