// Filling the effect table: the shell knows every effect, the sequencer only the Effect interface.
#pragma once

// Constructs the ten effects in index order into the table (the count is set first), with a fresh
// set of the resources they share.
void BuildEffectTable();
// Destroys the effects and then what they shared; the table is empty again.
void ClearEffectTable();
