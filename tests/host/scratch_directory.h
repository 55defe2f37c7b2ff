#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace linetrail::host::testing {

// A fresh directory under the system's temporary directory, removed with everything
// in it at the end of its life.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ScratchDirectory(ScratchDirectory&&) = delete;
    ScratchDirectory& operator=(ScratchDirectory&&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Every file and folder under `root`, by path relative to it, with the contents of
// files ("<dir>" for a folder): two listings compare equal only if nothing was added,
// removed or changed.
using TreeListing = std::map<std::string, std::string>;
TreeListing list_tree(const std::filesystem::path& root);

// What differs between two listings, e.g. "added .s.png.Ab12Cd; changed t.txt"; empty
// when they are equal.
std::string tree_changes(const TreeListing& before, const TreeListing& after);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);

}  // namespace linetrail::host::testing
