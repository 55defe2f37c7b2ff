#include "dosbox_run.h"

#include <png.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "child_process.h"
#include "machine_needs.h"

namespace linetrail::testing {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view PROGRAMS[] = {"LTRAIL.COM", "LTVIDEO.COM", "LTDEMO.BAT",
                                         "tests/LTTEST.COM"};

// DOS's line ends.
std::string dos_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace

DosBox::DosBox(fs::path programs) : programs_(std::move(programs)) {
    for (const std::string_view program : PROGRAMS) {
        const fs::path from = programs_ / program;
        std::error_code error;
        fs::copy_file(from, drive_ / from.filename().string(), error);
    }
}

std::optional<std::string> DosBox::unavailable() const {
    if (std::string missing = missing_from_machine({{"dosbox", "dosbox"}}); !missing.empty()) {
        return missing;
    }
    for (const std::string_view program : PROGRAMS) {
        if (!fs::exists(programs_ / program)) {
            return std::string(program) + " was not built (g++-multilib is in deps/debian/dos.txt)";
        }
    }
    return std::nullopt;
}

void DosBox::Batch::record(const std::string& command, const std::string& file) {
    const std::string label = std::string("L").append(std::to_string(lines.size()));
    lines.push_back(command);
    for (int level = 3; level >= 1; --level) {
        lines.push_back("if errorlevel " + std::to_string(level) + " goto " + label + "E" +
                        std::to_string(level));
    }
    for (int level = 0; level <= 3; ++level) {
        if (level != 0) {
            lines.push_back(
                std::string(":").append(label).append("E").append(std::to_string(level)));
        }
        lines.push_back("echo " + std::to_string(level) + " > " + file);
        lines.push_back("goto " + label + "X");
    }
    lines.push_back(std::string(":").append(label).append("X"));
}

Command DosBox::command(const Batch& batch, const std::string& cycles,
                        const std::string& display) const {
    std::vector<std::string> script{"@echo off"};
    script.insert(script.end(), batch.lines.begin(), batch.lines.end());
    write_file(drive_ / "RUN.BAT", dos_text(script));
    // Only what a run needs: no sound, the window at the screen's own pixels, and the
    // batch file run from drive C:, then DOSBox's exit.
    const std::string config =
        "[sdl]\noutput=surface\n"
        "[render]\naspect=false\nscaler=none\n"
        "[cpu]\ncycles=" +
        cycles +
        "\n"
        "[mixer]\nnosound=true\n"
        "[autoexec]\n@echo off\nmount c \"" +
        drive_.path().string() + "\" > NUL\nc:\ncall RUN.BAT\nexit\n";
    const fs::path config_file = drive_ / "dosbox.conf";
    write_file(config_file, config);

    Command command({"dosbox", "-conf", config_file.string()});
    // DOSBox keeps its own settings under HOME: a scratch one of the run's own.
    command.set_environment = {"HOME=" + (drive_ / "home").string(), "SDL_AUDIODRIVER=dummy"};
    if (display.empty()) {
        command.set_environment.emplace_back("SDL_VIDEODRIVER=dummy");
        command.unset_environment = {"DISPLAY"};
    } else {
        command.set_environment.push_back("DISPLAY=" + display);
    }
    fs::create_directories(drive_ / "home");
    return command;
}

void DosBox::run(const Batch& batch, std::chrono::seconds timeout) const {
    const Outcome outcome = testing::run(command(batch), timeout);
    if (outcome.timed_out || outcome.status != 0) {
        throw std::runtime_error("dosbox did not end well: " + describe(outcome) + outcome.out);
    }
}

std::string DosBox::file(const std::string& name, bool trimmed) const {
    std::string text = read_file(drive_ / name);
    if (trimmed) {
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
    }
    return text;
}

VgaDump VgaDump::read(const fs::path& path) {
    const std::string bytes = read_file(path);
    constexpr std::size_t HEADER = 64;
    constexpr std::size_t PLANE = 0x10000;
    if (bytes.size() != HEADER + 4 * PLANE) {
        throw std::runtime_error(path.string() + " is not a VGA dump (" +
                                 std::to_string(bytes.size()) + " bytes)");
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    VgaDump dump;
    dump.misc_output = data[0];
    const auto take = [&](auto& into, std::size_t from) {
        std::copy_n(data + from, into.size(), into.begin());
    };
    take(dump.sequencer, 1);
    take(dump.crtc, 6);
    take(dump.graphics, 31);
    take(dump.attribute, 40);
    for (std::size_t plane = 0; plane < 4; ++plane) {
        const auto* from = data + HEADER + plane * PLANE;
        dump.planes[plane].assign(from, from + PLANE);
    }
    return dump;
}

unsigned VgaDump::lines_shown() const {
    const unsigned overflow = crtc[0x07];
    return (crtc[0x12] | ((overflow >> 1U) & 1U) << 8U | ((overflow >> 6U) & 1U) << 9U) + 1U;
}

std::vector<std::uint8_t> native_snapshot(std::uint64_t clock, const ScratchFolder& scratch) {
    const fs::path snapshot = scratch / ("native-" + std::to_string(clock) + ".png");
    const Outcome host =
        testing::run(Command({LINETRAIL_HOST_EXE, "--clock", std::to_string(clock), "--display",
                              "none", "--snapshot", snapshot.string()}));
    if (host.status != 0) {
        throw std::runtime_error("linetrail-host failed: " + describe(host));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, snapshot.c_str()) == 0) {
        throw std::runtime_error(std::string("cannot read the snapshot: ") + image.message);
    }
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0 ||
        image.width != 720 || image.height != 348) {
        throw std::runtime_error("the snapshot is not a 720 x 348 picture");
    }
    std::vector<std::uint8_t> screen(90 * 348);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != 0) {
            screen[i / 8] = static_cast<std::uint8_t>(screen[i / 8] | (0x80U >> (i % 8)));
        }
    }
    return screen;
}

}  // namespace linetrail::testing
