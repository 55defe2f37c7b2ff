#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/message_text.h"

namespace linetrail::host {
namespace {

mode_t creation_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666U & ~mask);
}

}  // namespace

OutputFile::OutputFile(std::string path, std::string what)
    : path_(std::move(path)), what_(std::move(what)) {
    if (path_.empty()) {
        throw OutputError("cannot write " + what_ + ": the file name is empty");
    }
    if (path_ == "-") {
        fd_ = STDOUT_FILENO;
        return;
    }
    struct stat existing {};
    if (::stat(path_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            fail("open", EISDIR);
        }
        if (!S_ISREG(existing.st_mode)) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0) {
                fail("open", errno);
            }
            owns_fd_ = true;
            return;
        }
    }
    // The file is written unnamed in the target's folder where the file system allows
    // it: a process killed by a signal then leaves nothing behind. Otherwise it is a
    // named temporary file. Either way it is beside the target, so the final rename
    // stays within one file system and is atomic.
    const std::filesystem::path target(path_);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        owns_fd_ = true;
        unnamed_ = true;
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        fail("create", errno);
    }
    std::string name(".");
    name.append(target.filename().string()).append(".XXXXXX");
    std::string pattern = (target.parent_path() / name).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        fail("create", errno);
    }
    owns_fd_ = true;
    temporary_path_ = pattern;
    ::fchmod(fd_, creation_mode());
}

OutputFile::~OutputFile() {
    if (owns_fd_ && fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temporary_path_.empty()) {
        ::unlink(temporary_path_.c_str());
    }
}

void OutputFile::name_unnamed_file() {
    // A name beside the target that no other file has; the rename then puts it over
    // the target, replacing any earlier file in one step.
    const std::filesystem::path target(path_);
    const std::string proc_path = "/proc/self/fd/" + std::to_string(fd_);
    for (unsigned attempt = 0;; ++attempt) {
        std::string name(".");
        name.append(target.filename().string())
            .append(".")
            .append(std::to_string(::getpid()))
            .append(".")
            .append(std::to_string(attempt));
        std::string candidate = (target.parent_path() / name).string();
        int linked =
            ::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) {
            // No /proc: linking the descriptor itself needs CAP_DAC_READ_SEARCH.
            linked = ::linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
        }
        if (linked == 0) {
            temporary_path_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST || attempt > 100) {
            fail("write", errno);
        }
    }
}

std::string OutputFile::display_name() const {
    if (path_ == "-") {
        return "standard output";
    }
    std::string name(1, '\'');
    name.append(one_line(path_)).push_back('\'');
    return name;
}

void OutputFile::fail(const std::string& action, int error) const {
    throw OutputError("cannot " + action + " " + what_ + " " + display_name() + ": " +
                      std::strerror(error));
}

void OutputFile::write(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= BUFFER_LIMIT) {
        flush();
    }
}

void OutputFile::write(std::span<const std::byte> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void OutputFile::flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write", errno);
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

void OutputFile::commit() {
    flush();
    if (!owns_fd_) {
        committed_ = true;
        return;
    }
    if (unnamed_) {
        name_unnamed_file();
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) {
        fail("write", errno);
    }
    if (!temporary_path_.empty() && ::rename(temporary_path_.c_str(), path_.c_str()) != 0) {
        fail("rename", errno);
    }
    committed_ = true;
}

}  // namespace linetrail::host
