// Folders as a run that writes many files into one sees them: whether a name is a folder, the
// names a folder holds, and a name's full path, so that one file can be named from another's
// folder. folders_posix.cpp and folders_win32.cpp each implement all of it.
#pragma once

#include <functional>
#include <string>

#include "platform/system_error.h"

// True when the name leads to a folder (through a link too); false where it does not, with
// error the system's reason (ENOTDIR, ERROR_DIRECTORY where it is something else) or why it
// could not be told.
bool IsFolder(const std::string& name, sSystemError& error);

// Hands onName the last part of each entry of the folder, "." and ".." left out, in the order
// the system lists them. False, with error the reason, where the folder cannot be opened or
// read to its end; the names handed on before that stand.
bool ListFolder(const std::string& folder, const std::function<void(const std::string&)>& onName,
                sSystemError& error);

// The name as a path from the root: its folder resolved (POSIX: the folder's real path, links
// followed; Windows: the full path, GetFullPathNameW) and its last part as given; empty where
// the folder cannot be resolved.
std::string FullPathOf(const std::string& name);
