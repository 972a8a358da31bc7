// Numbers of the strings of element wiring.
#pragma once

namespace KyAeRes {
// The value a lookup column shows for an unmatched input.
constexpr unsigned kStrLookupUnmatched = 377;
}  // namespace KyAeRes
