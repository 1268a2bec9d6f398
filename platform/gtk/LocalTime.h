// Local time on Linux from a moment of the system clock.
#pragma once

#include <ctime>

#include "platform/Types.h"

// The local date and time of Seconds (since 1970, UTC) and Nanoseconds, in the time zone in force
// at this call: while TZ is unset, a replaced /etc/localtime counts from the next call on. (With TZ
// set, glibc keeps the zone it names; nothing outside the process can change TZ.)
TDateTime LocalDateTimeAt(std::time_t Seconds, long Nanoseconds);
