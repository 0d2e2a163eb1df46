// Readable text for a mismatch report: the controls of a block and what one sample decided.
#pragma once

#include "ReferenceEngine.h"

#include <string>

namespace quillowtest::reference
{

std::string describeControls (const Controls& c);
std::string describeTrace (const SampleTrace& t);

} // namespace quillowtest::reference
