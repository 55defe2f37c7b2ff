#include "terminal/lit_map.h"

namespace linetrail::terminal {

void LitResampler::resample(const graphics::Framebuffer& screen, graphics::Size size, LitMap& map) {
    // The shared box rule, also when enlarging: 255 where lit, stored as 1.
    scaler_.scale(screen, size, map.pixels);
    map.width = size.width;
    map.height = size.height;
    for (auto& pixel : map.pixels) {
        pixel = pixel != 0 ? 1 : 0;
    }
}

graphics::Rect LitResampler::resample(const graphics::Framebuffer& screen, graphics::Size size,
                                      graphics::Rect changed, LitMap& map) {
    if (map.width != size.width || map.height != size.height ||
        map.pixels.size() !=
            static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height)) {
        resample(screen, size, map);
        return graphics::Rect{0, 0, size.width, size.height};
    }
    // The scaler rewrites only the region it returns, reading nothing else of the map.
    const graphics::Rect region = scaler_.scale(screen, size, changed, map.pixels);
    for (int y = region.y; y < region.bottom(); ++y) {
        std::uint8_t* row = map.pixels.data() + static_cast<std::ptrdiff_t>(y) * map.width;
        for (int x = region.x; x < region.right(); ++x) {
            row[x] = row[x] != 0 ? 1 : 0;
        }
    }
    return region;
}

}  // namespace linetrail::terminal
