#pragma once

#include <QString>

// Every duration the program shows (playlist rows, seek bar labels, album track lines) goes
// through here: "mm:ss" below one hour, "hh:mm:ss" from one hour up. The value is counted as a
// time of day from midnight, so it wraps at 24 hours.
QString durationText(int seconds);
