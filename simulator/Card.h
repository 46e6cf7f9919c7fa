#pragma once
// The card in a file: a magic, a version, and each recording with its settings and samples, all
// little-endian. Written atomically, so a failure leaves the previous card whole.

#include "simulator/Instrument.h"

#include <string>
#include <vector>

// Throws std::runtime_error on any failure.
void SaveCard(const std::string& path, const std::vector<TCardRecording>& card);
// Throws std::runtime_error for a file that cannot be read or is not a valid card.
std::vector<TCardRecording> LoadCard(const std::string& path);
