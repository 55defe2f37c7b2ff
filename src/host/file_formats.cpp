#include "host/file_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>

namespace linetrail::host {
namespace {

// Extensions (lower case, without the dot) and the formats they name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 30> FORMATS{{
    {"png", "PNG"},       {"gif", "GIF"},       {"jpg", "JPEG"},   {"jpeg", "JPEG"},
    {"jpe", "JPEG"},      {"jfif", "JPEG"},     {"bmp", "BMP"},    {"webp", "WebP"},
    {"tif", "TIFF"},      {"tiff", "TIFF"},     {"svg", "SVG"},    {"ico", "ICO"},
    {"pbm", "Netpbm"},    {"pgm", "Netpbm"},    {"ppm", "Netpbm"}, {"pnm", "Netpbm"},
    {"avif", "AVIF"},     {"heic", "HEIF"},     {"heif", "HEIF"},  {"jxl", "JPEG XL"},
    {"mp4", "MP4"},       {"m4v", "MP4"},       {"webm", "WebM"},  {"mkv", "Matroska"},
    {"avi", "AVI"},       {"mov", "QuickTime"}, {"pdf", "PDF"},    {"eps", "PostScript"},
    {"ps", "PostScript"}, {"xcf", "GIMP"},
}};

}  // namespace

std::optional<std::string_view> format_named_by(std::string_view file_name) {
    // ".png" alone is a hidden file's name, not an extension: as the path library says.
    const std::string extension = std::filesystem::path(file_name).extension().string();
    if (extension.size() < 2) {
        return std::nullopt;
    }
    std::string lower = extension.substr(1);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto* found = std::find_if(FORMATS.begin(), FORMATS.end(),
                                     [&lower](const auto& entry) { return entry.first == lower; });
    if (found == FORMATS.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace linetrail::host
