/*
 * Supplies one fixed local time so archive tests compute the same names on every run.
 */
#pragma once

#include "DateTimeFormat.h"
#include "RunTool.h"
#include "TempFolder.h"

// 5 June 2004, 20:24:51.
inline TLocalTime ArchiveClock() {
    TLocalTime t;
    t.Year = 2004;
    t.Month = 6;
    t.Day = 5;
    t.Hour = 20;
    t.Minute = 24;
    t.Second = 51;
    return t;
}
