// The text of the progress bar's line, made to fit the terminal it is drawn on: one column
// short of its width, so that the terminal never wraps it and each redraw overwrites the last.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jw::jwconvert {

// "[######    ] 12/40 archive/LETTER.JW" for `columns` columns: the bar narrows to leave room
// for the counts, the name is cut from its start ("...ER.JW") or left out, and a terminal too
// narrow for a bar gets the counts alone, cut to fit. Control bytes and bytes that are no UTF-8
// of the name are shown as \xNN, so that a file name cannot drive the terminal; any other
// character outside ASCII is counted as two columns, as wide as a character is drawn.
std::string ProgressLine(std::size_t done, std::size_t total, std::string_view name,
                         std::size_t columns);

}  // namespace jw::jwconvert
