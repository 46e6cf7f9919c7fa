#pragma once
// What the archive folder needs of the system: who this is, whether a process lives, and making
// a rename in a folder survive a power cut. One backend file per OS.

#include <string>

std::string HostName();
long ProcessId();
// Whether the process of that id on this machine still runs.
bool ProcessAlive(long pid);
// Flushes the folder's entries to the disk; false and errno when that failed.
bool SyncFolder(const std::string& folder);
