// The names a converted tree gives its outputs, decided from the whole list of inputs at once: a
// document's output is its stem with the format's extension, unless another input bound for the
// same directory has the same stem (LETTER.JW, LETTER.BAK), when each keeps its whole name
// (LETTER.JW.txt, LETTER.BAK.txt), so that neither is refused for the other's output. jwconvert
// and the Python batch runner name outputs this one way, and a rerun gives the same names.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "convert/render/format_registry.h"

namespace jw::convert {

// For each path relative to the output directory, the output's path relative to it.
// `keepWholeNames` gives every output its input's whole name, shared stem or not.
std::vector<std::filesystem::path> OutputNamesFor(std::span<const std::filesystem::path> inputs,
                                                  Format format, bool keepWholeNames = false);

}  // namespace jw::convert
