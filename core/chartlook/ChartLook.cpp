/*
 * Range checks for pen and pointer style numbers against their counts.
 */
#include "chartlook/ChartLook.h"

namespace curvalon {

bool IsPenStyle(long long v) { return v >= 0 && v < kPenStyleCount; }

bool IsPointerStyle(long long v) { return v >= 0 && v < kPointerStyleCount; }

}  // namespace curvalon
