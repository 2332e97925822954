#pragma once
// The lens tables of both Profiles, built once for every test that reads them.
#include "core/lens_tables.h"
#include "core/profile.h"

namespace sphere::testing {

inline const LensTables& tablesFor(const Profile& profile) {
    static LensTables tables640, tables320;
    static const bool built = [] {
        buildLensTables(sphere640Profile, tables640);
        buildLensTables(sphere320Profile, tables320);
        return true;
    }();
    (void)built;
    return &profile == &sphere640Profile ? tables640 : tables320;
}

}  // namespace sphere::testing
