// Placeholder until the generation job is built.
#include "prc/generate.h"

namespace pictavo {

GenerateResult GenerateDatabase(const Image&, const GenerateRequest&, const std::atomic<bool>&,
                                const std::function<void()>&) {
  GenerateResult r;
  r.status = Status::Fail("not built yet");
  return r;
}

std::string DefaultWorkFolder() { return "."; }

}  // namespace pictavo
