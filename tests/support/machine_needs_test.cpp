#include "machine_needs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "scratch_folder.h"

namespace linetrail::testing {
namespace {

// Sets PATH for one test, and puts it back.
class PathSetting {
  public:
    explicit PathSetting(const std::string& value) {
        if (const char* old = std::getenv("PATH")) {
            old_ = old;
        }
        ::setenv("PATH", value.c_str(), 1);
    }
    ~PathSetting() {
        if (old_) {
            ::setenv("PATH", old_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }
    PathSetting(const PathSetting&) = delete;
    PathSetting& operator=(const PathSetting&) = delete;
    PathSetting(PathSetting&&) = delete;
    PathSetting& operator=(PathSetting&&) = delete;

  private:
    std::optional<std::string> old_;
};

TEST(MachineNeeds, NothingMissingIsAnEmptyLine) {
    EXPECT_EQ(missing_from_machine({}), "");
    EXPECT_EQ(missing_from_machine({{"sh", "dash"}, {"/bin/sh", "dash"}}), "");
}

TEST(MachineNeeds, NamesWhatIsMissingAndEachPackageOnce) {
    const std::string line =
        missing_from_machine({{"sh", "dash"},
                              {"linetrail-no-such-program", "first-package"},
                              {"/linetrail/no/such/font.pcf.gz", "second-package"},
                              {"linetrail-no-such-helper", "first-package"}});
    EXPECT_EQ(line,
              "this machine lacks linetrail-no-such-program, /linetrail/no/such/font.pcf.gz, "
              "linetrail-no-such-helper: install the Debian packages first-package "
              "second-package (scripts/install-deps test installs what the tests need)");
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(MachineNeeds, AProgramIsLookedUpOnPathAndMustBeExecutable) {
    const ScratchFolder scratch;
    write_file(scratch / "plain-file", "not a program\n");
    write_file(scratch / "tool", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((scratch / "tool").c_str(), 0755), 0);
    const PathSetting path("/linetrail/no/such/folder:" + scratch.path().string());
    EXPECT_EQ(missing_from_machine({{"tool", "a"}}), "");
    EXPECT_NE(missing_from_machine({{"plain-file", "b"}}), "");
    // A folder of the name is no program.
    EXPECT_NE(missing_from_machine({{".", "c"}}), "");
}

}  // namespace
}  // namespace linetrail::testing
