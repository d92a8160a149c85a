// The name the packages give as the program that wrote them.
#pragma once

#include <string>

namespace jw::convert {

// "jwfilter" and the project's version, e.g. "jwfilter 1.0.0".
std::string GeneratorName();

}  // namespace jw::convert
