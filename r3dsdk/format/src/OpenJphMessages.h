// OpenJPH reports errors by printing them and throwing; ours throw quietly
// so that a refused codestream is a status, not noise on standard error.
#pragma once

namespace r3dformat {
// Installs the quiet handlers once per process; cheap after the first call.
void silenceOpenJph();
} // namespace r3dformat
