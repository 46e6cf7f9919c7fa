#include "cli/Output.h"

#include "platform/Exception.h"
#include "platform/StandardDescriptors.h"

bool PrintsResult(const TCliCommand& c) {
    if (c.Version || c.Help || c.ListPorts || c.Json || c.Name == "help")
        return true;
    const std::string verb = c.Args.empty() ? "" : c.Args[0];
    if (c.Name == "catalog" || c.Name == "errors" || c.Name == "query" || c.Name == "verify")
        return true;
    if (c.Name == "config" || c.Name == "clock")
        return verb == "get";
    if (c.Name == "download")
        return !c.AllFolder && (!c.Output || *c.Output == "-");
    // The listing, the check and the log are what the archive prints; an export goes to its file.
    if (c.Name == "archive")
        return verb != "export" || (c.Output && *c.Output == "-");
    // A sync's lines report an errand done in the archive, as a service runs it: not its result.
    return false;
}

void RequireResultReader(const TCliCommand& c, FILE* out) {
    if (out == stdout && StandardOutputWasClosed() && PrintsResult(c))
        throw Exception("varnik-cli: standard output is closed, so the result would reach "
                        "nobody; nothing was done");
}
