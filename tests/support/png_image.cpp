#include "png_image.h"

#include <png.h>

#include <stdexcept>
#include <string>
#include <vector>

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

Capture decode_png(std::span<const std::uint8_t> bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        throw std::runtime_error(std::string("not a PNG: ") + image.message);
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        throw std::runtime_error(std::string("cannot decode the PNG: ") + image.message);
    }
    Capture decoded{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    decoded.pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < decoded.pixels.size(); ++i) {
        decoded.pixels[i] = (std::uint32_t{rgb[3 * i]} << 16U) |
                            (std::uint32_t{rgb[3 * i + 1]} << 8U) | rgb[3 * i + 2];
    }
    return decoded;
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
