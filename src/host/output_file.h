#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace linetrail::host {

// A file the host could not write; what() is a one-line message naming the file
// and the reason.
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file the host writes, all or nothing. A regular file (or a new name) is written
// to a temporary file beside the target (unnamed where the file system allows, so
// even a process killed by a signal leaves nothing) and renamed over it only by
// commit(), so a failed or abandoned write leaves no partial file and keeps any
// earlier file of that name. A target that exists but is not a regular file (a device, a FIFO) is
// written directly and never replaced; "-" is standard output. Every failure throws OutputError.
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

    // Writes out everything buffered, closes the file and puts it under its name.
    void commit();

    [[nodiscard]] const std::string& path() const { return path_; }
    // The name written to standard error: "-" reads as "standard output".
    [[nodiscard]] std::string display_name() const;

  private:
    static constexpr std::size_t BUFFER_LIMIT = std::size_t{64} * 1024;

    void flush();
    void name_unnamed_file();
    [[noreturn]] void fail(const std::string& action, int error) const;

    std::string path_;
    std::string what_;
    std::string temporary_path_;  // empty when writing the target directly
    std::string buffer_;
    int fd_ = -1;
    bool owns_fd_ = false;
    bool unnamed_ = false;  // written as an unnamed file, named only on commit
    bool committed_ = false;
};

}  // namespace linetrail::host
