#pragma once
// The demo card: recordings of different sizes, trigger settings and waveforms, one of more than
// 100,000 samples and one that runs across midnight at the end of a year.

#include "simulator/Instrument.h"

#include <vector>

std::vector<TCardRecording> BuildDemoCard();
