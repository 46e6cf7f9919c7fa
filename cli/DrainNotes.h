#pragma once
// What varnik-cli tells while the session drains the rest of an earlier answer: that it waits,
// then every few seconds how much it has discarded and how long it may still take.

#include <cstdio>

class TInstrumentSession;

// How often a drain under way is told of.
constexpr int DrainNoteSeconds = 3;

// Sets the session's drain callbacks to write to `err`.
void TellOfDrains(TInstrumentSession& session, FILE* err);
