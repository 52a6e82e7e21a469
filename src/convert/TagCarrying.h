// The source's tag carried into a finished conversion output (TagFile.h says how each format holds it).
#pragma once
#include "convert/ConversionJob.h"

namespace tonvera::convert {

// For an outcome that kept an output (Converted or Cancelled): copies source's tag into it. When the tag
// cannot be written the output is deleted and the outcome becomes Failed with the reason.
FileOutcome withSourceTags(FileOutcome outcome, const QString& source);

} // namespace tonvera::convert
