#include "host/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <random>
#include <utility>

#include "posix/ending_signals.h"
#include "posix/message_text.h"
#include "posix/write_all.h"

namespace linetrail::host {
namespace {

// As many links as the kernel follows in one path before it reports ELOOP.
constexpr int MAX_LINKS = 40;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string name_in_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a symbolic link points, as a path usable from here.
std::string link_target(const std::string& link, int& error) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        if (length < 0) {
            error = errno;
            return {};
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (target.starts_with('/')) {
        return target;
    }
    return folder_of(link) + "/" + target;
}

// Links in /proc (/proc/self/fd/1, the target of /dev/stdout) name open files, not
// paths: they are opened, never followed by name.
bool in_proc(const std::string& path) {
    struct statfs folder {};
    return ::statfs(folder_of(path).c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC;
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The descriptor of this process a /proc link names, however the name is spelt:
// /dev/fd/N, /dev/stdout's target, /proc/self/fd/N, /proc/thread-self/fd/N and
// /proc/PID/fd/N all lead to a folder the kernel resolves to this process's own table.
std::optional<int> own_descriptor(const std::string& path) {
    std::array<char, PATH_MAX> resolved{};
    if (::realpath(folder_of(path).c_str(), resolved.data()) == nullptr) {
        return std::nullopt;
    }
    const std::string_view folder(resolved.data());
    const std::string own = "/proc/" + std::to_string(::getpid());
    bool ours = folder == own + "/fd";
    if (!ours && folder.starts_with(own + "/task/") && folder.ends_with("/fd")) {
        const std::string_view task =
            folder.substr(own.size() + 6, folder.size() - own.size() - 6 - 3);
        ours = all_digits(task);
    }
    const std::string name = name_in_folder(path);
    int fd = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (!ours || !all_digits(name) || error != std::errc{} || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return fd;
}

// The terminal a descriptor leads to, as a device number: for /dev/tty, the
// terminal behind it. Empty for anything but a terminal.
std::optional<dev_t> terminal_device(int fd) {
    if (::isatty(fd) != 1) {
        return std::nullopt;
    }
    unsigned int device = 0;
    if (::ioctl(fd, TIOCGDEV, &device) == 0) {
        return static_cast<dev_t>(::makedev(::major(device), ::minor(device)));
    }
    struct stat opened {};
    return ::fstat(fd, &opened) == 0 ? std::optional(opened.st_rdev) : std::nullopt;
}

bool open_for_writing(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_PATH) == 0 &&
           ((flags & O_ACCMODE) == O_WRONLY || (flags & O_ACCMODE) == O_RDWR);
}

// Whether a rename cannot replace the file: the root of a mount (a bind-mounted
// file, as containers use), over which rename fails with EBUSY. Where the kernel
// cannot say, a file of another file system than its folder's is one.
bool mount_root(const std::string& path, const struct stat& file) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) == 0 &&
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    struct stat folder {};
    return ::stat(folder_of(path).c_str(), &folder) == 0 && folder.st_dev != file.st_dev;
}

mode_t creation_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666U & ~mask);
}

// A short name no file in the folder is likely to have, so that even a target name
// of the longest length allowed has a temporary name that fits.
std::string temporary_name(const std::string& folder) {
    static constexpr std::string_view LETTERS =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, LETTERS.size() - 1);
    std::string name = folder + "/.linetrail-";
    for (int i = 0; i < 8; ++i) {
        name.push_back(LETTERS[pick(source)]);
    }
    return name;
}

}  // namespace

OutputFile::OutputFile(std::string path, std::string what)
    : path_(std::move(path)), what_(std::move(what)) {
    if (path_.empty()) {
        throw OutputError("cannot write " + what_ + ": the file name is empty");
    }
    if (path_ == "-") {
        on_standard_output_ = true;
        struct stat target {};
        if (::fstat(STDOUT_FILENO, &target) != 0 || !open_for_writing(STDOUT_FILENO)) {
            fail("write", EBADF);
        }
        open_direct("/proc/self/fd/1", target);
        return;
    }
    if (path_.ends_with('/')) {
        // As for `>`: a name ending in a slash can only be a folder.
        fail("write", EISDIR);
    }
    std::string current = path_;
    for (int links = 0;; ++links) {
        struct stat target {};
        if (::lstat(current.c_str(), &target) != 0) {
            if (errno != ENOENT) {
                fail("write", errno);
            }
            kind_ = TargetKind::NewFile;
            open_temporary(current, nullptr);
            return;
        }
        if (S_ISLNK(target.st_mode)) {
            if (in_proc(current)) {
                if (::stat(current.c_str(), &target) != 0) {
                    fail("write", errno);
                }
                open_direct(current, target);
                return;
            }
            if (links == MAX_LINKS) {
                fail("write", ELOOP);
            }
            int error = 0;
            current = link_target(current, error);
            if (error != 0) {
                fail("write", error);
            }
            continue;
        }
        if (S_ISDIR(target.st_mode)) {
            fail("write", EISDIR);
        }
        if (!S_ISREG(target.st_mode)) {
            open_direct(current, target);
            return;
        }
        // As `>` would: a file the process may not write is refused.
        if (::faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0) {
            fail("write", errno);
        }
        // In a sticky folder (/tmp) only the owners of the file or the folder may
        // replace it, whoever may write it.
        struct stat folder {};
        if (::stat(folder_of(current).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) != 0 &&
            ::geteuid() != 0 && target.st_uid != ::geteuid() && folder.st_uid != ::geteuid()) {
            fail("replace", EPERM);
        }
        if (mount_root(current, target)) {
            // Nothing can be renamed over it: written in place, as `>` writes it.
            open_direct(current, target);
            return;
        }
        kind_ = TargetKind::ReplacedFile;
        open_temporary(current, &target);
        return;
    }
}

OutputFile::~OutputFile() {
    if (owns_fd_ && fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void OutputFile::open_direct(const std::string& name, const struct stat& target) {
    // The process's own descriptor is written as it is, at its offset and with its
    // flags (append), as a program writing to it would; anything else is opened as
    // `>` opens it. A copy numbered 3 or above never lands on a standard stream.
    if (const auto fd = own_descriptor(name)) {
        if (!open_for_writing(*fd)) {
            fail("write", EBADF);
        }
        fd_ = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
        on_standard_output_ = on_standard_output_ || *fd == STDOUT_FILENO;
    } else {
        fd_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        truncate_on_finish_ = true;
    }
    if (fd_ < 0) {
        fail("write", errno);
    }
    owns_fd_ = true;
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0) {
        opened = target;
    }
    // A regular file is only written once the run is done, so a failed run leaves it
    // as it was; anything else takes the data as it comes.
    kind_ = S_ISREG(opened.st_mode) ? TargetKind::OpenFile : TargetKind::Stream;
    identity_ = {opened.st_dev, opened.st_ino, {}, S_ISCHR(opened.st_mode)};
}

void OutputFile::open_temporary(const std::string& target, const struct stat* replaced) {
    target_ = target;
    folder_ = folder_of(target);
    // Unnamed until finish(), where the file system allows it, so a run ended by a
    // signal leaves nothing; otherwise a named file with a short name. Either way it
    // is beside the target, so the final rename stays within one file system.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a named one, unlinked at once, with every signal
        // that would end the process held back between the two so that no ending
        // leaves it. Such a file can never be named again: finish() copies it into
        // a named temporary file, while the commit holds those signals back too.
        copy_to_name_ = true;
        const posix::HeldSignals held;
        for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
            const std::string name = temporary_name(folder_);
            fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ >= 0) {
                (void)::unlink(name.c_str());
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    if (fd_ < 0) {
        fail("write", errno);
    }
    owns_fd_ = true;
    struct stat folder {};
    if (::stat(folder_.c_str(), &folder) != 0) {
        fail("write", errno);
    }
    if (replaced != nullptr) {
        identity_ = {replaced->st_dev, replaced->st_ino, {}, false};
        replaced_ = *replaced;
        keep_attributes(fd_, *replaced);
    } else {
        identity_ = {folder.st_dev, folder.st_ino, name_in_folder(target), false};
    }
}

void OutputFile::keep_attributes(int fd, const struct stat& replaced) const {
    // Owner first: changing it may clear the set-user-ID bits the mode then restores.
    // Only a privileged process may give a file away; any may keep a group it is in.
    struct stat made {};
    if (::fstat(fd, &made) == 0 &&
        (made.st_uid != replaced.st_uid || made.st_gid != replaced.st_gid)) {
        if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) {
            (void)::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
        }
    }
    if (::fchmod(fd, replaced.st_mode & 07777U) != 0) {
        fail("write", errno);
    }
}

void OutputFile::name_by_copy() {
    int named = -1;
    for (int attempt = 0; named < 0; ++attempt) {
        std::string candidate = temporary_name(folder_);
        named = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (named >= 0) {
            temporary_ = std::move(candidate);
        } else if (errno != EEXIST || attempt == 100) {
            fail("write", errno);
        }
    }
    // From here the unnamed file's descriptor is closed and the named one's kept, so
    // a failure leaves only the named file, which the destructor removes.
    const int unnamed = std::exchange(fd_, named);
    struct stat written {};
    int error = ::fstat(unnamed, &written) == 0 ? 0 : errno;
    off_t from = 0;
    while (error == 0 && from < written.st_size) {
        const ssize_t copied = ::copy_file_range(
            unnamed, &from, named, nullptr, static_cast<std::size_t>(written.st_size - from), 0);
        if (copied > 0) {
            continue;
        }
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied == 0 ||
            (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)) {
            error = copied == 0 ? EIO : errno;
            break;
        }
        // The kernel cannot copy between these files: through a buffer.
        std::string chunk(BUFFER_LIMIT, '\0');
        while (error == 0 && from < written.st_size) {
            const ssize_t got = ::pread(unnamed, chunk.data(), chunk.size(), from);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                error = got == 0 ? EIO : errno;
                break;
            }
            error = posix::write_all(named,
                                     std::string_view(chunk.data(), static_cast<std::size_t>(got)));
            from += got;
        }
    }
    ::close(unnamed);
    if (error != 0) {
        fail("write", error);
    }
    if (replaced_) {
        keep_attributes(named, *replaced_);
    } else if (::fchmod(named, creation_mode()) != 0) {
        fail("write", errno);
    }
    if (::fsync(named) != 0) {
        fail("write", errno);
    }
}

void OutputFile::write_in_place() {
    // Room for all of it first, so a full file system or a size limit is met before
    // the file's first byte changes (a file system that cannot set room aside is
    // written as it stands); then the new bytes over the old, and the old tail cut.
    const auto length = static_cast<off_t>(buffer_.size());
    if (length > 0 && ::fallocate(fd_, 0, 0, length) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS) {
        fail("write", errno);
    }
    if (::lseek(fd_, 0, SEEK_SET) != 0) {
        fail("write", errno);
    }
    flush();
    if (::ftruncate(fd_, length) != 0) {
        fail("write", errno);
    }
}

bool OutputFile::is_terminal() const {
    return kind_ == TargetKind::Stream && fd_ >= 0 && ::isatty(fd_) == 1;
}

bool OutputFile::same_terminal_as(int fd) const {
    if (!is_terminal()) {
        return false;
    }
    const auto ours = terminal_device(fd_);
    const auto theirs = terminal_device(fd);
    return ours && theirs && *ours == *theirs;
}

std::string OutputFile::display_name() const {
    if (path_ == "-") {
        return "standard output";
    }
    std::string name(1, '\'');
    name.append(posix::one_line(path_)).push_back('\'');
    return name;
}

void OutputFile::fail(const std::string& action, int error) const {
    throw OutputError(
        "cannot " + action + " " + what_ + " " + display_name() + ": " + std::strerror(error),
        error, on_standard_output_);
}

void OutputFile::write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= BUFFER_LIMIT && kind_ != TargetKind::OpenFile) {
        flush();
    }
}

void OutputFile::write(std::span<const std::byte> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void OutputFile::flush() {
    if (const int error = posix::write_all(fd_, buffer_); error != 0) {
        fail("write", error);
    }
    buffer_.clear();
}

void OutputFile::finish() {
    if (std::exchange(finished_, true)) {
        return;
    }
    if (kind_ == TargetKind::OpenFile && truncate_on_finish_) {
        write_in_place();
        return;
    }
    flush();
    if (kind_ == TargetKind::Stream || kind_ == TargetKind::OpenFile) {
        return;
    }
    if (copy_to_name_) {
        name_by_copy();
    } else if (::fsync(fd_) != 0) {
        fail("write", errno);
    }
    if (temporary_.empty()) {
        const std::string proc_path = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; temporary_.empty(); ++attempt) {
            std::string candidate = temporary_name(folder_);
            int linked = ::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, candidate.c_str(),
                                  AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) {
                // No /proc: linking the descriptor itself needs CAP_DAC_READ_SEARCH.
                linked = ::linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
            }
            if (linked == 0) {
                temporary_ = std::move(candidate);
            } else if (errno != EEXIST || attempt == 100) {
                fail("write", errno);
            }
        }
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        fail("write", errno);
    }
}

void OutputFile::commit() {
    finish();
    if (temporary_.empty()) {
        return;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        fail("replace", errno);
    }
    committed_ = true;
}

}  // namespace linetrail::host
