// What only the host knows of dimensions: who answers whether a constraint drives one.
#pragma once

#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are for the host, zelv and the host's tests only"
#endif

#include "ky/kydbdim.h"

// The associative network installs the query that answers KyDbDimension::isConstraintObject;
// null (the default) answers false with both flags clear.
using KyDbDimConstraintQuery = bool (*)(const KyDbDimension* dim, bool& hasExpression,
                                        bool& isReferenceConstraint);
KY_HOST_API void kydbHostSetDimConstraintQuery(KyDbDimConstraintQuery query);
