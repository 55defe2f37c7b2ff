#pragma once

#include <string>

#include "graphics/graphics_service.h"

namespace linetrail::graphics {

// Appends a served call's line of the interrupt trace, in decimal:
//   move_to X Y COLOUR\n     for function 23h
//   line_to X Y\n            for function 24h
// Every host writes its trace through this, so traces agree byte for byte.
void append_trace_line(std::string& text, const ServedCall& call);

}  // namespace linetrail::graphics
