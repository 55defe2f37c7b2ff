#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace linetrail::host {

// A file the host could not write; what() is a one-line message naming the file
// and the reason.
class OutputError : public std::runtime_error {
  public:
    explicit OutputError(const std::string& message, int error = 0, bool on_standard_output = false)
        : std::runtime_error(message), error_(error), on_standard_output_(on_standard_output) {}

    // The errno that caused it, 0 if none.
    [[nodiscard]] int error() const { return error_; }
    // Whether the write that failed was to the process's own standard output.
    [[nodiscard]] bool on_standard_output() const { return on_standard_output_; }

  private:
    int error_;
    bool on_standard_output_;
};

// What an output's name leads to, found before the run.
enum class TargetKind : unsigned char {
    NewFile,       // nothing yet: a regular file is made
    ReplacedFile,  // a regular file, replaced as a whole
    Stream,        // a device, FIFO, socket or terminal: written as the data comes
    OpenFile,      // a regular file the process already holds open (standard output,
                   // /dev/stdout): written in place, all at once, when the run is done
};

// Where an output ends up, to tell whether two outputs would write one file.
struct TargetIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;        // for a new file: its name in the folder (device, inode)
    bool shareable = false;  // a character device (/dev/null): any number may write it
    friend bool operator==(const TargetIdentity&, const TargetIdentity&) = default;
};

// One output of a run, written as the shell's `>` would write its name, but all or
// nothing. A symbolic link is followed to its final target; a regular file there (or
// a new name) is written to an unnamed temporary file in the target's own folder and
// only renamed over the target by commit(), keeping the replaced file's mode, owner
// and group where the process may set them. Devices, FIFOs, terminals and the
// process's own descriptors (/dev/stdout, /proc/self/fd/N, "-") are written directly
// and never replaced. Every check that can be made is made when it is opened: a
// target that cannot be written, a folder that is missing or cannot be written, a
// name too long, a link loop. Every failure throws OutputError.
class OutputFile {
  public:
    // `what` names the file's role in messages, e.g. "trace".
    OutputFile(std::string path, std::string what);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;

    void write(std::string_view text);
    void write(std::span<const std::byte> bytes);

    // Writes out everything, syncs a file to disk and gives a temporary file a short
    // name beside its target. Up to here nothing under the target's name has changed
    // (except a stream, which takes what it is sent). Once only; later calls do nothing.
    void finish();
    // Finishes, then renames the temporary file over its target: the one step that
    // changes it.
    void commit();

    [[nodiscard]] TargetKind kind() const { return kind_; }
    // Whether what was opened is a terminal, whatever the name says (/dev/stdout,
    // /dev/tty, /dev/pts/N, a link to one).
    [[nodiscard]] bool is_terminal() const;
    // Whether it is the very terminal `fd` leads to (/dev/tty and the terminal behind
    // it are one).
    [[nodiscard]] bool same_terminal_as(int fd) const;
    [[nodiscard]] const TargetIdentity& identity() const { return identity_; }
    // The folder a commit changes, for syncing after it; empty for direct targets.
    [[nodiscard]] const std::string& folder() const { return folder_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    // The name written to standard error: "-" reads as "standard output".
    [[nodiscard]] std::string display_name() const;

  private:
    static constexpr std::size_t BUFFER_LIMIT = std::size_t{64} * 1024;

    void open_direct(const std::string& name, const struct stat& target);
    void open_temporary(const std::string& target, const struct stat* replaced);
    void keep_attributes(int fd, const struct stat& replaced) const;
    // Copies the unnamed file (see copy_to_name_) into a new temporary file with a
    // name, which then takes its place.
    void name_by_copy();
    // An OpenFile reached by name: rewritten in place, as `>` would, at the end.
    void write_in_place();
    void flush();
    [[noreturn]] void fail(const std::string& action, int error) const;

    std::string path_;
    std::string what_;
    TargetKind kind_ = TargetKind::NewFile;
    TargetIdentity identity_;
    std::string target_;     // the final target's path, for a (new or replaced) file
    std::string folder_;     // the target's folder
    std::string temporary_;  // the temporary file's name, once it has one
    std::string buffer_;
    int fd_ = -1;
    bool owns_fd_ = false;
    bool on_standard_output_ = false;
    bool truncate_on_finish_ = false;  // an open file reached by name: rewritten as `>` does
    // Where the file system makes no unnamed files, the data goes to a named file
    // unlinked at once, and finish() copies it to a named one.
    bool copy_to_name_ = false;
    std::optional<struct stat> replaced_;  // the file a temporary file replaces
    bool finished_ = false;
    bool committed_ = false;
};

}  // namespace linetrail::host
