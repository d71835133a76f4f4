// The desktop's files are all on disk from the start: nothing is fetched later.
#include "engine/platform/late_file.h"

namespace engine {

LateFile LateFileAt(const std::string& /*path*/, bool /*fetch*/) { return LateFile::Here; }

}  // namespace engine
