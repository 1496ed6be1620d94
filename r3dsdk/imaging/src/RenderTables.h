// The tables Pipeline::apply reads for an encoded output: one per
// combination of transfer curve, tone map and roll-off, each built once, on
// its first use, whichever thread gets there first, and kept for the life of
// the process. Folding the tone map and roll-off into the curve's table keeps
// the per-pixel cost of every combination that of the plain curve.
#pragma once

#include "CurveTable.h"

#include "r3dimaging/TransferCurves.h"

#include <memory>

namespace r3dimaging {

// curve(rollOff(toneMap(x))) clamped to [0, 1], the roll-off heading for the
// curve's white. Null for an unknown curve, tone map or roll-off.
const CurveTable* renderTableOf(int gammaCurve, int toneMap, int rollOff);

// The same for a curve that comes with the decode (the custom PDlog), built
// afresh: its white is 1 and it has no step. Null for an unknown tone map or
// roll-off.
std::unique_ptr<CurveTable> renderTableFor(const PdlogCurve& curve, int toneMap, int rollOff);

// HLG's inverse OOTF takes the luminance of all three components, so its
// road has three tables: the tone map and roll-off per component, clamped to
// [0, HLG's white]; the inverse OOTF's gain by luminance; the OETF clamped to
// [0, 1]. Null for an unknown tone map or roll-off.
const CurveTable* hlgDisplayLightTableOf(int toneMap, int rollOff);
const CurveTable& hlgGainTable();
const CurveTable& hlgOetfTable();

} // namespace r3dimaging
