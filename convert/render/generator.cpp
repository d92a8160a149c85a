/*
 * Joins a fixed program name to JW_VERSION, "0" unless the build defines it.
 */
#include "convert/render/generator.h"

#ifndef JW_VERSION
#define JW_VERSION "0"
#endif

namespace jw::convert {

std::string GeneratorName() { return std::string("jwfilter ") + JW_VERSION; }

}  // namespace jw::convert
