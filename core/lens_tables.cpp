/*
 * Instantiates the table formulas with Extended arithmetic; the start line is written before any
 * entry is computed.
 */
#include "core/lens_tables.h"

#include "core/extended_precision.h"
#include "core/lens_tables_with.h"
#include "platform/console.h"

namespace sphere {

void buildLensTables(const Profile& profile, LensTables& tables) {
    if (profile.startLine) writeText("refrac = %d", int{startLineNumber});

    fillLensTablesWith<Extended>(profile, tables);
}

}  // namespace sphere
