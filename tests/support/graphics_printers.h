#pragma once

#include <ostream>

#include "graphics/rect.h"

// How test messages name the shared geometry: "WxH at X,Y" and "WxH". GoogleTest finds
// these beside the types, by argument-dependent lookup.
namespace linetrail::graphics {

inline void PrintTo(const Rect& rect, std::ostream* out) {
    *out << rect.width << "x" << rect.height << " at " << rect.x << "," << rect.y;
}

inline void PrintTo(Size size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

}  // namespace linetrail::graphics
