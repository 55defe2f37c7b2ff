// The DOS programs in DOSBox, as a DOS user runs them: LTVIDEO installs the service,
// LTRAIL draws through interrupt 10h, and the screen they leave is the native one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "dosbox_run.h"
#include "scratch_folder.h"
#include "text.h"

namespace linetrail::testing {
namespace {

class DosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const auto missing = dos.unavailable()) {
            GTEST_SKIP() << *missing;
        }
    }

    DosBox dos{LINETRAIL_DOS_PROGRAMS};
};

// The lines of a text LTTEST wrote, without DOS's carriage returns.
std::vector<std::string> dos_lines(const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
    }
    return lines;
}

// The screen LTVIDEO shows, from a dump: its rows from the CRTC's start address on.
std::vector<std::uint8_t> shown_screen(const VgaDump& dump) {
    const auto& plane = dump.planes[0];
    const auto start = static_cast<std::ptrdiff_t>(dump.start_address());
    return {plane.begin() + start, plane.begin() + start + 90 * 348};
}

// Where two screens differ, for a failure message: how many pixels, and the first.
std::string screen_differences(const std::vector<std::uint8_t>& dos,
                               const std::vector<std::uint8_t>& native) {
    std::size_t count = 0;
    std::string first;
    for (std::size_t i = 0; i < dos.size(); ++i) {
        for (unsigned bit = 0; bit < 8; ++bit) {
            const unsigned mask = 0x80U >> bit;
            if ((dos[i] & mask) != (native[i] & mask)) {
                if (count++ == 0) {
                    first =
                        std::string("(")
                            .append(std::to_string(i % 90 * 8 + bit))
                            .append(", ")
                            .append(std::to_string(i / 90))
                            .append((dos[i] & mask) != 0 ? ") is lit on DOS" : ") is dark on DOS");
                }
            }
        }
    }
    return std::to_string(count) + " pixels differ; first " + first;
}

struct DosClock {
    const char* name;
    int year;
    unsigned month;
    unsigned day;
    int hour;
    int minute;
    int second;

    [[nodiscard]] std::uint64_t seconds_since_1970() const {
        using namespace std::chrono;
        const sys_seconds moment =
            sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} +
            hours{hour} + minutes{minute} + seconds{second};
        return static_cast<std::uint64_t>(moment.time_since_epoch().count());
    }
    [[nodiscard]] std::string lttest_arguments() const {
        std::ostringstream text;
        text << year << ' ' << month << ' ' << day << ' ' << hour << ' ' << minute << ' ' << second;
        return text.str();
    }
    [[nodiscard]] std::string as_dos_reads_it() const {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", year, month, day, hour,
                      minute, second);
        return text;
    }
    friend void PrintTo(const DosClock& clock, std::ostream* out) {
        *out << clock.as_dos_reads_it();
    }
};

class DosClockTest : public DosTest, public ::testing::WithParamInterface<DosClock> {};

// The clock as DOS's date and time, set just before the run; the final screen is
// what linetrail-host --clock leaves for the same moment (DOS's time taken as UTC).
TEST_P(DosClockTest, FinalScreenIsTheNativeSnapshotAndTheErrorlevelIsZero) {
    const DosClock& clock = GetParam();
    DosBox::Batch batch;
    batch.record("LTTEST CLOCK " + clock.lttest_arguments() + " CLOCK.TXT", "CLOCK.ERR");
    batch.record("LTVIDEO > NUL", "LTVIDEO.ERR");
    batch.record("LTRAIL", "LTRAIL.ERR");
    batch.run("LTTEST DUMP VGA.BIN");
    dos.run(batch);

    ASSERT_EQ(dos.file("CLOCK.ERR"), "0");
    ASSERT_EQ(dos.file("CLOCK.TXT"), clock.as_dos_reads_it());
    ASSERT_EQ(dos.file("LTVIDEO.ERR"), "0");
    EXPECT_EQ(dos.file("LTRAIL.ERR"), "0");
    const VgaDump dump = VgaDump::read(dos.drive() / "VGA.BIN");
    const std::vector<std::uint8_t> screen = shown_screen(dump);
    const std::vector<std::uint8_t> native =
        native_snapshot(clock.seconds_since_1970(), dos.drive());
    EXPECT_TRUE(screen == native) << screen_differences(screen, native);
}

INSTANTIATE_TEST_SUITE_P(DosDatesAndTimes, DosClockTest,
                         ::testing::Values(DosClock{"DosEpoch", 1980, 1, 1, 0, 0, 0},
                                           DosClock{"CenturyLeapDay", 2000, 2, 29, 12, 34, 56},
                                           DosClock{"LeapDay", 2024, 2, 29, 23, 59, 59},
                                           DosClock{"Past31Bits", 2038, 1, 19, 3, 14, 8},
                                           DosClock{"LastDosSecond", 2099, 12, 31, 23, 59, 59},
                                           DosClock{"Ordinary", 2027, 1, 2, 4, 5, 6}),
                         [](const ::testing::TestParamInfo<DosClock>& tested) {
                             return std::string(tested.param.name);
                         });

TEST_F(DosTest, LtvideoShowsADark720By348Screen) {
    DosBox::Batch batch;
    batch.record("LTVIDEO > NUL", "LTVIDEO.ERR");
    batch.run("LTTEST DUMP VGA.BIN");
    dos.run(batch);

    ASSERT_EQ(dos.file("LTVIDEO.ERR"), "0");
    const VgaDump dump = VgaDump::read(dos.drive() / "VGA.BIN");
    EXPECT_EQ(dump.characters_shown(), 90U);
    EXPECT_EQ(dump.dots_per_character(), 8U);
    EXPECT_EQ(dump.lines_shown(), 348U);
    EXPECT_EQ(dump.row_bytes(), 90U);
    EXPECT_EQ((dump.misc_output >> 2U) & 3U, 1U) << "the 28 MHz dot clock";
    EXPECT_EQ(dump.attribute[0x12] & 0x0FU, 1U) << "only plane 0 shown";
    const std::vector<std::uint8_t> screen = shown_screen(dump);
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), static_cast<long>(screen.size()));
}

// The program draws only through interrupt 10h: where the BIOS answers (and does
// nothing for 23h and 24h), video memory keeps what it held, in every plane.
TEST_F(DosTest, LtrailWithoutTheServiceLeavesVideoMemoryUntouched) {
    DosBox::Batch batch;
    for (const std::string mode : {"12", "10"}) {
        batch.run("LTTEST MODE " + mode);
        batch.run("LTTEST FILL");
        batch.run("LTTEST DUMP B" + mode + ".BIN");
        batch.record("LTRAIL", std::string("E").append(mode).append(".ERR"));
        batch.run("LTTEST DUMP A" + mode + ".BIN");
    }
    batch.run("LTTEST MODE 3");
    dos.run(batch);

    for (const std::string mode : {"12", "10"}) {
        SCOPED_TRACE("BIOS mode " + mode + "h");
        EXPECT_EQ(dos.file(std::string("E").append(mode).append(".ERR")), "0");
        const VgaDump before =
            VgaDump::read(dos.drive() / std::string("B").append(mode).append(".BIN"));
        const VgaDump after =
            VgaDump::read(dos.drive() / std::string("A").append(mode).append(".BIN"));
        for (std::size_t plane = 0; plane < 4; ++plane) {
            EXPECT_NE(std::count(before.planes[plane].begin(), before.planes[plane].end(), 0),
                      static_cast<long>(before.planes[plane].size()))
                << "plane " << plane << " was not filled";
            EXPECT_TRUE(before.planes[plane] == after.planes[plane]) << "plane " << plane;
        }
    }
}

// "AX BX OFFSET SEGMENT" of LTTEST BIOS: function 0Fh's answer (mode, columns and
// page; BL holds nothing), then the vector.
struct BiosReport {
    std::string function_0f;
    std::string vector;
};

BiosReport bios_report(const std::string& text) {
    if (text.size() != 19) {
        ADD_FAILURE() << "not a BIOS report: '" << text << "'";
        return {};
    }
    return {text.substr(0, 9), text.substr(10)};
}

// Function 0Fh called with every general register loaded with a pattern of its own:
// through LTVIDEO every register, 32 bits of each, the stack pointer, the segment
// registers and the flags a handler hands back come back as the BIOS alone gives them.
TEST_F(DosTest, WithTheServiceInstalledOtherFunctionsAnswerAsBefore) {
    DosBox::Batch batch;
    batch.run("LTTEST MODE 12");
    batch.run("LTTEST BIOS BEFORE.TXT");
    batch.run("LTTEST REGS BEFORE.REG");
    batch.run("LTTEST MODE 3");
    batch.record("LTVIDEO > NUL", "LTVIDEO.ERR");
    batch.run("LTTEST BIOS AFTER.TXT");
    batch.run("LTTEST REGS AFTER.REG");
    dos.run(batch);

    ASSERT_EQ(dos.file("LTVIDEO.ERR"), "0");
    const BiosReport before = bios_report(dos.file("BEFORE.TXT"));
    const BiosReport after = bios_report(dos.file("AFTER.TXT"));
    EXPECT_EQ(before.function_0f.substr(2), "12 0000") << "mode 12h, page 0";
    EXPECT_NE(after.vector, before.vector) << "LTVIDEO was not installed at 10h";
    const std::vector<std::string> bios = dos_lines(dos.file("BEFORE.REG"));
    ASSERT_EQ(bios.size(), 2U) << dos.file("BEFORE.REG");
    // AL the mode, AH the columns, BH the page; the rest as loaded.
    EXPECT_EQ(bios[0].substr(0, 25), "EAX=13575012 EBX=246800E1");
    EXPECT_EQ(bios[1], "ESP kept DS kept ES kept FS kept GS kept");
    EXPECT_EQ(dos_lines(dos.file("AFTER.REG")), bios);
}

// Some BIOSes return with RETF 2, handing back the flags as they are at the return:
// under such a handler too, the flags a call through LTVIDEO gets back are the caller's,
// not those of the service's own test of the function.
TEST_F(DosTest, APreviousHandlerReturningItsOwnFlagsHandsBackTheCallersThroughTheService) {
    DosBox::Batch batch;
    batch.record("LTTEST RETFLAGS", "HOOK.ERR");
    batch.run("LTTEST REGS BEFORE.REG");
    batch.record("LTVIDEO > NUL", "LTVIDEO.ERR");
    batch.run("LTTEST REGS AFTER.REG");
    dos.run(batch);

    ASSERT_EQ(dos.file("HOOK.ERR"), "0");
    ASSERT_EQ(dos.file("LTVIDEO.ERR"), "0");
    const std::vector<std::string> before = dos_lines(dos.file("BEFORE.REG"));
    ASSERT_EQ(before.size(), 2U) << dos.file("BEFORE.REG");
    EXPECT_EQ(before[0].substr(0, 12), "EAX=13570F00") << "the handler answered nothing";
    EXPECT_EQ(before[0].substr(before[0].size() - 10), "FLAGS=0201") << "CF and IF, as loaded";
    EXPECT_EQ(dos_lines(dos.file("AFTER.REG")), before);
}

// A call that arrives while the service is drawing (here from the timer's interrupt,
// during lines the foreground draws on row 100) returns at once with every register as
// it was, and draws nothing: not its own line on row 300, nor, by moving the current
// point, a line of the foreground's from there. The service draws on afterwards.
TEST_F(DosTest, ACallArrivingWhileTheServiceDrawsReturnsAtOnceAndDrawsNothing) {
    DosBox::Batch batch;
    batch.record("LTVIDEO > NUL", "LTVIDEO.ERR");
    batch.record("LTTEST REENTER REENTER.TXT", "REENTER.ERR");
    batch.run("LTTEST DUMP VGA.BIN");
    batch.run("LTVIDEO /U > NUL");
    dos.run(batch);

    ASSERT_EQ(dos.file("LTVIDEO.ERR"), "0");
    ASSERT_EQ(dos.file("REENTER.ERR"), "0");
    EXPECT_EQ(dos_lines(dos.file("REENTER.TXT")),
              (std::vector<std::string>{"ATTEMPTS 5", "REGISTERS KEPT"}));
    const std::vector<std::uint8_t> screen = shown_screen(VgaDump::read(dos.drive() / "VGA.BIN"));
    std::vector<std::uint8_t> expected(screen.size(), 0);
    std::fill_n(expected.begin() + 90 * 100, 90, std::uint8_t{0xFF});
    EXPECT_TRUE(screen == expected) << screen_differences(screen, expected);
}

TEST_F(DosTest, ASecondLtvideoRefusesAndOptionsItDoesNotKnowGetTheUsage) {
    DosBox::Batch batch;
    batch.record("LTVIDEO > FIRST.TXT", "FIRST.ERR");
    batch.run("LTTEST BIOS FIRST.VEC");
    batch.record("LTVIDEO > SECOND.TXT", "SECOND.ERR");
    batch.run("LTTEST BIOS SECOND.VEC");
    batch.record("LTVIDEO /X > BAD.TXT", "BAD.ERR");
    batch.run("LTVIDEO /U > NUL");
    dos.run(batch);

    EXPECT_EQ(dos.file("FIRST.ERR"), "0");
    EXPECT_EQ(dos.file("SECOND.ERR"), "1");
    EXPECT_EQ(dos.file("SECOND.TXT"), "LTVIDEO is already installed.");
    EXPECT_EQ(dos.file("SECOND.VEC"), dos.file("FIRST.VEC"));
    EXPECT_EQ(dos.file("BAD.ERR"), "2");
    EXPECT_NE(dos.file("BAD.TXT", false).find("LTVIDEO /U"), std::string::npos);
    EXPECT_NE(dos.file("BAD.TXT", false).find("\r\n"), std::string::npos) << "DOS line ends";
}

TEST_F(DosTest, SlashURestoresTheVectorAndTextModeAndFreesTheWayForAnotherInstall) {
    DosBox::Batch batch;
    batch.run("LTTEST BIOS BEFORE.TXT");
    batch.record("LTVIDEO > NUL", "INSTALL.ERR");
    batch.record("LTVIDEO /U > REMOVE.TXT", "REMOVE.ERR");
    batch.run("LTTEST BIOS AFTER.TXT");
    batch.record("LTVIDEO /U > AGAIN.TXT", "AGAIN.ERR");
    batch.record("LTVIDEO > NUL", "REDO.ERR");
    batch.run("LTVIDEO /U > NUL");
    dos.run(batch);

    EXPECT_EQ(dos.file("INSTALL.ERR"), "0");
    EXPECT_EQ(dos.file("REMOVE.ERR"), "0");
    EXPECT_EQ(dos.file("REMOVE.TXT"), "LTVIDEO removed.");
    const BiosReport before = bios_report(dos.file("BEFORE.TXT"));
    const BiosReport after = bios_report(dos.file("AFTER.TXT"));
    EXPECT_EQ(after.vector, before.vector);
    EXPECT_EQ(after.function_0f.substr(2, 2), "03") << "text mode 3";
    EXPECT_EQ(dos.file("AGAIN.ERR"), "1");
    EXPECT_EQ(dos.file("AGAIN.TXT"), "LTVIDEO is not installed.");
    EXPECT_EQ(dos.file("REDO.ERR"), "0");
}

// A program hooked at 10h after LTVIDEO keeps it in the chain: /U refuses, saying
// why, and everything still works through the chain, drawing included.
TEST_F(DosTest, SlashURefusesWhenAnotherProgramHookedTheVectorSince) {
    DosBox::Batch batch;
    batch.run("LTTEST CLOCK 2027 1 2 4 5 6 NUL");
    batch.record("LTVIDEO > NUL", "INSTALL.ERR");
    batch.run("LTTEST HOOK");
    batch.run("LTTEST BIOS HOOKED.TXT");
    batch.record("LTVIDEO /U > REFUSED.TXT", "REFUSED.ERR");
    batch.run("LTTEST BIOS AFTER.TXT");
    batch.record("LTRAIL", "LTRAIL.ERR");
    batch.run("LTTEST DUMP VGA.BIN");
    dos.run(batch);

    ASSERT_EQ(dos.file("INSTALL.ERR"), "0");
    EXPECT_EQ(dos.file("REFUSED.ERR"), "1");
    EXPECT_NE(dos.file("REFUSED.TXT").find("taken over"), std::string::npos)
        << dos.file("REFUSED.TXT");
    EXPECT_EQ(dos.file("AFTER.TXT"), dos.file("HOOKED.TXT")) << "the vector was changed";
    EXPECT_EQ(bios_report(dos.file("AFTER.TXT")).function_0f.substr(2), "12 0000");
    EXPECT_EQ(dos.file("LTRAIL.ERR"), "0");
    const std::vector<std::uint8_t> screen = shown_screen(VgaDump::read(dos.drive() / "VGA.BIN"));
    const std::vector<std::uint8_t> native = native_snapshot(1798862706, dos.drive());
    EXPECT_TRUE(screen == native) << screen_differences(screen, native);
}

// FNV-1a, 32 bits, as LTTEST's key watcher hashes the screen.
std::string screen_hash(const std::vector<std::uint8_t>& screen) {
    std::uint32_t hash = 2166136261U;
    for (const std::uint8_t byte : screen) {
        hash = (hash ^ byte) * 16777619U;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08X", hash);
    return text;
}

// LTDEMO as a DOS user runs it, with a key pressed in advance: it installs the
// service, plays the demo and waits for the key with the final screen shown (what
// LTTEST's watcher at int 16h sees at the wait), then removes the service: the key
// is taken, the vector and text mode are back, and the batch ends with ERRORLEVEL 0.
TEST_F(DosTest, LtdemoPlaysTheDemoWaitsForAKeyAndPutsEverythingBack) {
    DosBox::Batch batch;
    batch.run("LTTEST BIOS BEFORE.TXT");
    batch.run("LTTEST CLOCK 2027 1 2 4 5 6 NUL");
    batch.record("LTTEST WATCHKEY", "WATCH.ERR");
    batch.record("LTTEST KEY", "KEY.ERR");
    batch.record("call LTDEMO", "DEMO.ERR");
    batch.record("LTTEST KEYSEEN SEEN.TXT", "SEEN.ERR");
    batch.run("LTTEST KEYS KEYS.TXT");
    batch.run("LTTEST BIOS AFTER.TXT");
    batch.run("LTTEST DUMP VGA.BIN");
    dos.run(batch);

    ASSERT_EQ(dos.file("WATCH.ERR"), "0");
    ASSERT_EQ(dos.file("KEY.ERR"), "0");
    EXPECT_EQ(dos.file("DEMO.ERR"), "0");
    ASSERT_EQ(dos.file("SEEN.ERR"), "0");
    const BiosReport before = bios_report(dos.file("BEFORE.TXT"));
    const std::string expected_wait = "SEEN 1 CHARACTERS 090 START 0010";
    const std::string seen = dos.file("SEEN.TXT");
    EXPECT_EQ(seen.substr(0, expected_wait.size()), expected_wait) << seen;
    const std::size_t vector_at = seen.find("VECTOR ");
    ASSERT_NE(vector_at, std::string::npos) << seen;
    EXPECT_NE(seen.substr(vector_at + 7, 9),
              before.vector.substr(0, 4) + ":" + before.vector.substr(5))
        << "LTVIDEO was not installed at the wait";
    const std::vector<std::uint8_t> native = native_snapshot(1798862706, dos.drive());
    EXPECT_EQ(seen.substr(seen.size() - 8), screen_hash(native)) << "not the final screen";

    EXPECT_EQ(dos.file("KEYS.TXT"), "0") << "the key was not taken";
    const BiosReport after = bios_report(dos.file("AFTER.TXT"));
    EXPECT_EQ(after.vector, before.vector);
    EXPECT_EQ(after.function_0f.substr(2, 2), "03") << "text mode 3";
    const VgaDump dump = VgaDump::read(dos.drive() / "VGA.BIN");
    EXPECT_EQ(dump.characters_shown(), 80U);
    EXPECT_EQ(dump.attribute[0x10] & 1U, 0U) << "the VGA is still in a graphics mode";
}

// What a DOS user copies: the archive holds the two programs, the batch file and the
// read-me, the text files in DOS's line ends, each saying what the machine needs.
TEST(DosPackage, TheArchiveHoldsTheProgramsAndTextInDosLineEnds) {
    const std::filesystem::path programs = LINETRAIL_DOS_PROGRAMS;
    if (!std::filesystem::exists(programs / "linetrail-dos.zip")) {
        GTEST_SKIP() << "the DOS programs were not built (g++-multilib, deps/debian/dos.txt)";
    }
    const Outcome listing = run(
        Command({LINETRAIL_CMAKE, "-E", "tar", "tf", (programs / "linetrail-dos.zip").string()}));
    ASSERT_EQ(listing.status, 0) << describe(listing);
    EXPECT_EQ(lines_of(listing.out),
              (std::vector<std::string>{"LTRAIL.COM", "LTVIDEO.COM", "LTDEMO.BAT", "README.TXT"}));
    for (const char* name : {"LTDEMO.BAT", "README.TXT"}) {
        SCOPED_TRACE(name);
        const std::string text = read_file(programs / name);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(occurrences(text, "\n"), occurrences(text, "\r\n")) << "a bare LF";
        EXPECT_NE(text.find("386 or later"), std::string::npos);
    }
    const std::string readme = read_file(programs / "README.TXT");
    EXPECT_EQ(readme.find('@'), std::string::npos) << "a placeholder left unfilled";
}

}  // namespace
}  // namespace linetrail::testing
