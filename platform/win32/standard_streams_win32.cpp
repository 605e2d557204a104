#include "platform/standard_streams.h"

namespace platform {

// Windows gives a missing standard handle's place to nothing else, and a
// write to it fails by itself.
bool occupyMissingStandardStreams() { return false; }

}  // namespace platform
