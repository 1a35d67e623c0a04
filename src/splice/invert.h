// The audio a cut list does not name: what --invert keeps once every span is taken out.
#pragma once

#include "splice/span.h"

// The pieces of the audio outside every span, in time order: each span's units by the rule
// (its corrections where it has one), clipped to the audio's whole units, and the union of them
// taken out of the audio; a span that is empty or runs backwards takes out nothing, and nothing
// outside the audio is ever kept. The spans' storage becomes the pieces' (spans is left empty),
// which then hold at most one span more than the list did.
UnitSpanList KeptPieces(SpanList& spans, const UnitCorrections& corrections, const sSpanRule& rule);
