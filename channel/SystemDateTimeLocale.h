#pragma once

#include <QLocale>

#include "DateTimeFormat.h"

// A Qt locale's date and time settings in the program's own format tokens:
// every character of its patterns that is not a token is kept, quoted, as the
// locale writes it; the time zone is left out with the blanks and brackets
// around it.
TDateTimeLocale DateTimeLocaleOf(const QLocale& qtLocale);
