// The material and key text of each Trice file (data of trice.cpp).
#pragma once

#include "egdb/trice.h"

namespace corvane {

struct TriceFileKey {
    int sk, sm, ok, om;
    const char* key;
};

extern const TriceFileKey triceFileKeys[TriceFileCount];

}  // namespace corvane
