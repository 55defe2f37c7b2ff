#include "output_targets.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "text.h"

namespace linetrail::testing {

namespace fs = std::filesystem;

const std::string& reference(const std::string& option) {
    static std::map<std::string, std::string> made;
    if (!made.contains(option)) {
        const ScratchFolder scratch;
        Command command({HOST, "--seed", SEED, "--speed", SPEED, option, "out"});
        command.working_directory = scratch.path();
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.status, 0) << describe(outcome);
        made[option] = read_file(scratch / "out");
    }
    return made[option];
}

std::string octal(mode_t mode) {
    std::array<char, 8> text{};
    (void)std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777U));
    return text.data();
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666U & ~mask;
}

std::string state_of(const fs::path& path) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) {
        return "absent";
    }
    if (S_ISLNK(entry.st_mode)) {
        return "link -> " + fs::read_symlink(path).string();
    }
    if (S_ISFIFO(entry.st_mode)) {
        return "fifo";
    }
    if (S_ISCHR(entry.st_mode)) {
        return "character device";
    }
    if (S_ISDIR(entry.st_mode)) {
        return "folder";
    }
    const std::string bytes = read_file(path);
    const std::string what =
        bytes == OLD                                                       ? "old"
        : bytes.starts_with("move_to ") && bytes == reference("--trace")   ? "trace"
        : bytes.starts_with("\x89PNG") && bytes == reference("--snapshot") ? "png"
        : bytes.starts_with("GIF89a") && bytes == reference("--record")
            ? "gif"
            : std::to_string(bytes.size()) + " bytes";
    return "file " + octal(entry.st_mode) + " = " + what;
}

std::string file_state(mode_t mode, const std::string& what) {
    return "file " + octal(mode) + " = " + what;
}

void make_file(const fs::path& path, mode_t mode, const std::string& contents) {
    write_file(path, contents);
    fs::permissions(path, static_cast<fs::perms>(mode));
}

bool running_as_root() {
    return ::geteuid() == 0;
}

std::vector<std::string> as_unprivileged(std::vector<std::string> arguments) {
    if (!running_as_root()) {
        return arguments;
    }
    arguments.insert(arguments.begin(),
                     {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    return arguments;
}

uid_t nobody_uid() {
    const passwd* entry = ::getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

void prepare_folders(const ScratchFolder& scratch) {
    fs::create_directory(scratch / "open");
    fs::permissions(scratch.path(), static_cast<fs::perms>(0755));
    fs::permissions(scratch / "open", static_cast<fs::perms>(0777));
}

std::string namespace_unavailable() {
    const Outcome probe = run(Command(
        {"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=16k none /mnt && umount /mnt"}));
    return probe.status == 0 ? std::string{} : "no private mount namespace here: " + probe.err;
}

Outcome run_in_namespace(const ScratchFolder& scratch, const std::string& setup,
                         const std::vector<std::string>& arguments) {
    std::string script = setup +
                         " && cd \"$1\" && shift 2 && \"$@\"; status=$?; cd / && "
                         "mkdir -p \"$0/kept\" && cp -a \"$0/run/.\" \"$0/kept/\"; "
                         "exit $status";
    std::vector<std::string> command = {
        "unshare", "-rm", "sh", "-c", script, scratch.path().string(), (scratch / "run").string(),
        "--"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    fs::create_directory(scratch / "run");
    return run(Command(command));
}

std::string unlimited_recording(const std::string& speed) {
    const ScratchFolder scratch;
    Command command({HOST, "--seed", SEED, "--speed", speed, "--record", "r"});
    command.working_directory = scratch.path();
    EXPECT_EQ(run(command).status, 0);
    return read_file(scratch / "r");
}

}  // namespace linetrail::testing
