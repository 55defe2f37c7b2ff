#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace linetrail::testing {

// A fresh folder of its own under the system's temporary folder, made by mkdtemp, so
// that tests run in parallel (by ctest, or in one process) never share one. It is
// removed with everything in it at the end of its life, folders a test made
// read-only included.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ScratchFolder(ScratchFolder&&) = delete;
    ScratchFolder& operator=(ScratchFolder&&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // The path of `name` in the folder.
    [[nodiscard]] std::filesystem::path operator/(std::string_view name) const {
        return path_ / name;
    }
    // The names directly in the folder, dot files included.
    [[nodiscard]] std::set<std::string> names() const;

  private:
    std::filesystem::path path_;
};

// A file's contents, as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes (replacing) a file; throws std::runtime_error when it cannot.
void write_file(const std::filesystem::path& path, std::string_view contents);

// Every file and folder under `root`, by path relative to it, with the contents of
// files ("<dir>" for a folder): two listings compare equal only if nothing was added,
// removed or changed.
using TreeListing = std::map<std::string, std::string>;
TreeListing list_tree(const std::filesystem::path& root);

// What differs between two listings, e.g. "added .s.png.Ab12Cd; changed t.txt"; empty
// when they are equal.
std::string tree_changes(const TreeListing& before, const TreeListing& after);

}  // namespace linetrail::testing
