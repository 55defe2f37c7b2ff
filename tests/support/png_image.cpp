#include "png_image.h"

#include <png.h>

#include <stdexcept>
#include <string>

namespace linetrail::testing {

GreyImage read_png(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        throw std::runtime_error("cannot read " + path.string() + ": " + image.message);
    }
    image.format = PNG_FORMAT_GRAY;
    GreyImage grey{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    grey.pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, grey.pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error("cannot decode " + path.string() + ": " + image.message);
    }
    return grey;
}

graphics::Framebuffer read_png_screen(const std::filesystem::path& path) {
    const GreyImage grey = read_png(path);
    if (grey.width != graphics::Framebuffer::WIDTH ||
        grey.height != graphics::Framebuffer::HEIGHT) {
        throw std::runtime_error(path.string() + " is " + std::to_string(grey.width) + " x " +
                                 std::to_string(grey.height) + ", not the screen's size");
    }
    graphics::Framebuffer screen;
    for (int y = 0; y < grey.height; ++y) {
        for (int x = 0; x < grey.width; ++x) {
            screen.set(x, y, grey.at(x, y) > 127);
        }
    }
    return screen;
}

}  // namespace linetrail::testing
