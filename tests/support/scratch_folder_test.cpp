// Scratch folders and the tree listings tests compare.
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace linetrail::testing {
namespace {

namespace fs = std::filesystem;

TEST(ScratchFolder, EachIsNewAndGoesWithAllItHolds) {
    fs::path first_path;
    {
        const ScratchFolder first;
        const ScratchFolder second;
        first_path = first.path();
        EXPECT_NE(first.path(), second.path());
        EXPECT_TRUE(fs::is_directory(first.path()));
        EXPECT_EQ(first.names(), std::set<std::string>{});

        // A read-only folder with a file in it, and a dot file.
        fs::create_directories(first / "locked" / "inner");
        write_file(first / "locked" / "inner" / "f", "x");
        write_file(first / ".hidden", "y");
        fs::permissions(first / "locked" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
        fs::permissions(first / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(first.names(), (std::set<std::string>{".hidden", "locked"}));
    }
    EXPECT_FALSE(fs::exists(first_path));
}

TEST(ScratchFolder, FilesReadBackAsWritten) {
    const ScratchFolder scratch;
    const std::string bytes("a\0b\r\n\xff", 6);
    write_file(scratch / "f", bytes);
    EXPECT_EQ(read_file(scratch / "f"), bytes);
    EXPECT_EQ(read_file(scratch / "missing"), "");
    EXPECT_THROW(write_file(scratch / "no-folder" / "f", "x"), std::runtime_error);
}

TEST(TreeChanges, NamesWhatWasAddedChangedAndRemoved) {
    const ScratchFolder scratch;
    fs::create_directory(scratch / "d");
    write_file(scratch / "d" / "kept", "1");
    write_file(scratch / "changed", "1");
    write_file(scratch / "removed", "1");
    const TreeListing before = list_tree(scratch.path());
    EXPECT_EQ(tree_changes(before, list_tree(scratch.path())), "");

    write_file(scratch / "changed", "2");
    fs::remove(scratch / "removed");
    write_file(scratch / "d" / ".added", "");
    EXPECT_EQ(tree_changes(before, list_tree(scratch.path())),
              "changed changed; added d/.added; removed removed");
}

}  // namespace
}  // namespace linetrail::testing
