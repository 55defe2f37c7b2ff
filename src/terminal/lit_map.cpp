#include "terminal/lit_map.h"

#include "monitor/picture_scale.h"

namespace linetrail::terminal {

void resample_lit(const graphics::Framebuffer& screen, int width, int height, LitMap& map) {
    // The shared box rule, also when enlarging: 255 where lit, stored as 1.
    monitor::PictureScaler scaler(monitor::Enlarging::Cover);
    scaler.scale(screen, {width, height}, map.pixels);
    map.width = width;
    map.height = height;
    for (auto& pixel : map.pixels) {
        pixel = pixel != 0 ? 1 : 0;
    }
}

}  // namespace linetrail::terminal
