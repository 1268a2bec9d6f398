// Local time on Linux from a moment of the system clock.
#pragma once

#include <ctime>

#include "platform/Types.h"

// The local date and time of Seconds (since 1970, UTC) and Nanoseconds, in the time zone in force
// at this call: a changed TZ or a replaced /etc/localtime counts from the next call on.
TDateTime LocalDateTimeAt(std::time_t Seconds, long Nanoseconds);
