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

}  // namespace linetrail::terminal
