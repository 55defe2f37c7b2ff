#pragma once

// What the output-target tests share: linetrail-host run for real in a scratch
// folder, and each name's state afterwards told as one line, so that a case states
// what it expects of every name as plain text.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"

namespace linetrail::testing {

inline const std::string HOST = LINETRAIL_HOST_EXE;
// What a file held before a run; a run that must leave a file as it was leaves this.
inline const std::string OLD = "an earlier file\n";
inline constexpr const char* SEED = "5";
// Fast enough for a sanitizer build: a recording of few frames (a display would pace
// the run to it; without one it only sets the recording's frame rate).
inline constexpr const char* SPEED = "1000000";

// The bytes a clean run writes for one output (--trace, --snapshot or --record), made
// once each.
const std::string& reference(const std::string& option);

// A mode's permission bits as four octal digits, "0644".
std::string octal(mode_t mode);

// The mode a file made now gets: 0666 less the umask.
mode_t new_file_mode();

// What is at a name, as one line: "absent", "link -> target", "fifo", "character
// device", "folder", or "file MODE = trace|png|gif|old|N bytes".
std::string state_of(const std::filesystem::path& path);

// The state_of line of a file of `mode` holding `what`.
std::string file_state(mode_t mode, const std::string& what);

// Writes `contents` to `path` and gives it `mode`.
void make_file(const std::filesystem::path& path, mode_t mode, const std::string& contents = OLD);

bool running_as_root();

// Runs the command as `nobody` (when root), as a user for whom permissions count.
std::vector<std::string> as_unprivileged(std::vector<std::string> arguments);

uid_t nobody_uid();

// The folder the cases work in: the scratch folder itself, and "open", which anyone
// may write, for the cases run as another user.
void prepare_folders(const ScratchFolder& scratch);

// A private mount namespace, where a test may mount a small tmpfs or hide /dev; the
// reason it cannot be had here, if it cannot.
std::string namespace_unavailable();

// Runs the host in a private mount namespace: `setup` (shell, with the folder "run" of
// `scratch` as $1) runs there first, then the host with `arguments` in "run";
// afterwards run's contents are copied to the folder "kept" of `scratch` with their
// modes, since a tmpfs mounted on run vanishes with the namespace.
Outcome run_in_namespace(const ScratchFolder& scratch, const std::string& setup,
                         const std::vector<std::string>& arguments);

// A recording of the whole run at `speed`, made without any limit, to compare with.
std::string unlimited_recording(const std::string& speed);

}  // namespace linetrail::testing
