// The object factory and compare function of the API's own types.
//
// The base library's type registry builds only base types; every other type
// that a content file or a text description names (lists, accessors,
// controls, effects, render data, content objects) is made here. The API
// object registers both functions with Types when the library starts and
// removes them when it shuts down; it also hands them to hosts.
#pragma once

#include <cstdint>

#include "qel/Object.h"

// A new, empty object of the class that the code stands for, owned by the
// caller; null for a code without a class here (so that the registry asks the
// next factory) and when the allocation fails. Several codes make one class:
// the keyword codes 59 and 70 give a list that stores itself as 17.
QELapi::Param* createAPIObject(int32_t typeCode);

// 0 when either is null or the type codes differ (the registry has ordered
// those by code already); vectors (45) by x, then y, then z; every other
// type 0.
int32_t compareAPIParams(const QELapi::Param* a, const QELapi::Param* b);
