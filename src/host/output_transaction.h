#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/output_file.h"

namespace linetrail::host {

// An output the command line names that the run cannot use: two outputs that lead to
// one file, or a picture's bytes onto a terminal. what() is a usage_line() naming the
// option.
class TargetRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The outputs of one run, written all or nothing: until commit() every target is as
// it was (streams aside, which take what they are sent). commit() first writes out,
// syncs and names every temporary file, then renames them all over their targets:
// a failure before the renames, or a signal that arrives before them, leaves every
// target untouched. Outputs not committed are abandoned when this goes.
class OutputTransaction {
  public:
    OutputTransaction() = default;
    ~OutputTransaction() = default;
    OutputTransaction(const OutputTransaction&) = delete;
    OutputTransaction& operator=(const OutputTransaction&) = delete;
    OutputTransaction(OutputTransaction&&) = delete;
    OutputTransaction& operator=(OutputTransaction&&) = delete;

    // Opens the output that `option` names (see OutputFile). `picture_format` ("PNG",
    // "GIF") marks bytes a terminal could only show as garbage. Throws OutputError, or
    // TargetRefused when an earlier output already leads to the same file or a
    // picture would go onto a terminal (decided by what was opened, not its name).
    OutputFile& add(const std::string& option, const std::string& path, const std::string& what,
                    const char* picture_format = nullptr);

    void commit();

  private:
    struct Output {
        std::string option;
        std::unique_ptr<OutputFile> file;
    };
    std::vector<Output> outputs_;
};

}  // namespace linetrail::host
