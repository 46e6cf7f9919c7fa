#pragma once
// The instrument's calendar clock.

#include "platform/DateTime.h"

#include <string>

class ILine;

// The years of the dates the operator may set, from the clock dialog and from varnik-cli.
constexpr int ClockFirstYear = 2000;
constexpr int ClockLastYear = 2100;

// ":SYST:DATE %04u,%02u,%02u", acknowledged; the time of day is ignored.
void SetInstrumentDate(ILine& port, TDateTime date);
// ":SYST:TIME %02u,%02u,%02u.%03u", acknowledged; the date is ignored.
void SetInstrumentTime(ILine& port, TDateTime time);

// ":SYST:DATE?" and ":SYST:TIME?", formatted "%04d.%02d.%02d %02d.%02d.%05.2f". Throws on a port
// failure; returns false, leaving `text` alone, when an answer does not parse.
bool ReadInstrumentClock(ILine& port, std::string& text);
