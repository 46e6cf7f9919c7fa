#pragma once
// measure FILE: the bench's figures between two times of a recording file or the program's CSV,
// as the bench shows them with its cursors on the samples nearest those times.

#include "cli/Measurement.h"

#include <string>

class TRunContext;
class TRecording;

int RunMeasure(TRunContext& run);

// The figures as text, one line each, and as the JSON object docs/cli-json.md gives.
std::string MeasurementText(const TRecording& recording, const TMeasurement& m);
std::string MeasurementJson(const TMeasurement& m);
