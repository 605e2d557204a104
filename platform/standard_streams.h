// The standard streams as the process was started with them.
#pragma once

namespace platform {

// Run first, before anything opens a file or a connection. On POSIX a process
// may be started with descriptor 0, 1 or 2 closed, and the next descriptor
// opened (the X connection, say) would take that number: the tool's lines
// would go into it. Each closed one is opened on /dev/null instead. Returns
// whether standard output was missing: the caller's writes to it must then
// fail, as writes to a closed stream do. Throws std::system_error when a
// missing stream cannot be stood in for.
bool occupyMissingStandardStreams();

}  // namespace platform
