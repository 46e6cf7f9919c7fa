#pragma once
// The subcommands that talk to the instrument. Each checks its arguments before it asks its
// context for the session, so that bad input sends nothing; each returns the exit code.

class TRunContext;

int RunCatalog(TRunContext& run);
int RunDownload(TRunContext& run);
int RunConfig(TRunContext& run);
int RunClock(TRunContext& run);
int RunErrors(TRunContext& run);
int RunBank(TRunContext& run);
int RunStart(TRunContext& run);
int RunAbort(TRunContext& run);
int RunErase(TRunContext& run);
int RunSend(TRunContext& run);
int RunQuery(TRunContext& run);
