#include "platform/foundation/AlbumCGDObj.h"

namespace foundation {

// Made with the holder, so that two threads that touch a new dictionary at
// once still find one queue.
AlbumCGDObj::AlbumCGDObj() : queue_(DispatchQueue::serial(std::string(kQueueLabel))) {}

}  // namespace foundation
