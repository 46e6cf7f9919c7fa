// EnsureStandardDescriptors on Windows: the port is a handle of its own (CreateFile), which never
// takes the number of a C run-time descriptor, so nothing printed can reach the instrument.

#include "platform/StandardDescriptors.h"

bool EnsureStandardDescriptors() {
    return true;
}

// Nothing is put in a closed descriptor's place here; a write to it fails, which the commands
// report as a failure of standard output.
bool StandardOutputWasClosed() {
    return false;
}
