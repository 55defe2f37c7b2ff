#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"

namespace linetrail::testing {

// Runs DOS commands in DOSBox, unattended: with SDL's dummy video and audio drivers,
// fixed cycles (so a run is the same every time), DOSBox's default machine and video
// card, and drive C: a scratch folder holding the DOS programs (LTRAIL.COM,
// LTVIDEO.COM, LTDEMO.BAT) and the tests' tool (LTTEST.COM). DOSBox always exits 0, so what the
// commands did is read from the files they leave in the folder.
class DosBox {
  public:
    // The folder that holds the built .COM programs.
    explicit DosBox(std::filesystem::path programs);

    // Why DOSBox cannot run here (a missing package, or missing programs), or nothing.
    [[nodiscard]] std::optional<std::string> unavailable() const;

    // A batch file's lines (no "@echo off" needed: everything runs with echo off,
    // since whatever DOS prints in a graphics mode lands in video memory). Use
    // `record` to keep a command's ERRORLEVEL.
    struct Batch {
        std::vector<std::string> lines;
        void run(const std::string& command) { lines.push_back(command); }
        // Runs `command` and writes its ERRORLEVEL to `file` ("0", "1", "2" or "3"
        // for 3 or more). Labels, not "if errorlevel N echo N > file", which empties
        // the file even when the condition is false.
        void record(const std::string& command, const std::string& file);
    };

    // The command that runs the batch in a fresh DOSBox (written to drive C: now).
    // `cycles` is DOSBox's cycles setting ("fixed 20000", "max"); with `display` (an
    // X display name) DOSBox shows its window there, at the screen's own pixels.
    [[nodiscard]] Command command(const Batch& batch, const std::string& cycles = "fixed 20000",
                                  const std::string& display = "") const;
    // Runs the batch to DOSBox's end; throws when it does not end within `timeout`.
    void run(const Batch& batch, std::chrono::seconds timeout = std::chrono::seconds(180)) const;

    [[nodiscard]] const ScratchFolder& drive() const { return drive_; }
    // A file the commands left on drive C:, with trailing blanks and line ends cut
    // when `trimmed`.
    [[nodiscard]] std::string file(const std::string& name, bool trimmed = true) const;

  private:
    std::filesystem::path programs_;
    ScratchFolder drive_;
};

// What LTTEST DUMP writes: the VGA's registers, then its four planes of 64 KB.
struct VgaDump {
    std::uint8_t misc_output = 0;
    std::array<std::uint8_t, 5> sequencer{};
    std::array<std::uint8_t, 25> crtc{};
    std::array<std::uint8_t, 9> graphics{};
    std::array<std::uint8_t, 21> attribute{};
    std::array<std::vector<std::uint8_t>, 4> planes;

    // Reads a dump; throws std::runtime_error when the file is not one.
    static VgaDump read(const std::filesystem::path& path);

    // The CRTC's values made whole from their split bits.
    [[nodiscard]] unsigned characters_shown() const { return crtc[0x01] + 1U; }
    [[nodiscard]] unsigned lines_shown() const;
    [[nodiscard]] unsigned row_bytes() const { return 2U * crtc[0x13]; }  // byte mode
    [[nodiscard]] unsigned start_address() const { return crtc[0x0C] * 256U + crtc[0x0D]; }
    [[nodiscard]] unsigned dots_per_character() const { return (sequencer[1] & 1U) != 0 ? 8 : 9; }
};

// The screen a run of linetrail-host --clock `clock` --snapshot leaves: 348 rows of 90
// bytes, most significant bit first, as the screen lies in video memory.
std::vector<std::uint8_t> native_snapshot(std::uint64_t clock, const ScratchFolder& scratch);

}  // namespace linetrail::testing
