// What the action creators of the edit state share with their callers.
#pragma once

#include "ky/kytypes.h"

// A creator's answer when the action was not created or not placed (the dialogue was cancelled
// or failed, or the action could not be named or added to the graph).
constexpr Zelv::ErrorStatus kKyAeActionNotPlaced = static_cast<Zelv::ErrorStatus>(337);
