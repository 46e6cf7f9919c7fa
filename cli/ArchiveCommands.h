#pragma once
// varnik-cli's archive: sync (once or watching) and archive (list, verify, export, log).

class TRunContext;

// The exit code: 0; 1 when something failed or the card was not erased as asked.
int RunSync(TRunContext& run);
int RunArchive(TRunContext& run);
