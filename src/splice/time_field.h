// Times written with colons, as people and editors write them: "1:30", "1:02:03.5".
#pragma once

#include <cstddef>
#include <string>

#include "splice/field_number.h"

// A time that opens a field: an optional sign, then "M:SS" or "H:MM:SS", each part a run of
// digits and only the last with a fraction.
struct sColonTime {
  std::size_t length = 0;   // bytes of the field the time takes; 0 when no time opens it
  bool partOver59 = false;  // a part after the first is 60 or more (it still counts in full)
  std::string seconds;      // the time's exact value in seconds as plain decimal text
};

// Reads the time that opens the field's size bytes (which start after any white space). The
// seconds are sign × (H × 3600 + M × 60 + S), written out digit for digit, so that reading them
// as a number rounds the exact value once. A field that does not open with such a time gives
// length 0, and is a number or text as before.
sColonTime ReadColonTime(const char* text, std::size_t size);

// A field's seconds: the time where a colon time opens the field, else the number atof reads
// (see ReadFieldNumber), text after either noted alike; sets partOver59 for a time with
// minutes or seconds of 60 or more.
sFieldNumber ReadFieldSeconds(const char* text, std::size_t size, bool& partOver59);
