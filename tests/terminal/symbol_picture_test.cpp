// The symbols chafa matches to a cell's dots, and the text written from them.
#include "terminal/symbol_picture.h"

#include <gtest/gtest.h>

#include <set>

#include "terminal/chafa_library.h"

namespace linetrail::terminal {
namespace {

TEST(SymbolTable, BrailleIsExactlyTheDotsOfEveryPattern) {
    const ChafaLibrary chafa;
    const SymbolTable table = symbol_table(chafa, SymbolSet::Braille);
    EXPECT_EQ(table[0], U' ');
    for (std::size_t pattern = 1; pattern < table.size(); ++pattern) {
        EXPECT_EQ(table[pattern], U'\u2800' + pattern) << "pattern " << pattern;
    }
}

TEST(SymbolTable, OtherSetsStayInTheirSymbolsAndTellDotsApart) {
    const ChafaLibrary chafa;
    const auto in_range = [](char32_t first, char32_t last) {
        return [first, last](char32_t c) { return c == U' ' || (c >= first && c <= last); };
    };
    const auto half_blocks = [](char32_t c) {
        return c == U' ' || c == U'\u2580' || c == U'\u2584' || c == U'\u2588' || c == U'\u258C' ||
               c == U'\u2590';
    };
    struct Case {
        SymbolSet set;
        std::function<bool(char32_t)> allowed;
        std::size_t at_least_distinct;
    };
    for (const Case& c : {Case{SymbolSet::Ascii, in_range(U'!', U'~'), 8},
                          Case{SymbolSet::Blocks, in_range(U'\u2580', U'\u259F'), 8},
                          Case{SymbolSet::HalfBlocks, half_blocks, 4}}) {
        const SymbolTable table = symbol_table(chafa, c.set);
        const std::set<char32_t> distinct(table.begin(), table.end());
        for (std::size_t pattern = 0; pattern < table.size(); ++pattern) {
            EXPECT_TRUE(c.allowed(table[pattern])) << "pattern " << pattern << " got U+" << std::hex
                                                   << static_cast<std::uint32_t>(table[pattern]);
        }
        // All lit is never blank, and the set is used, not one symbol for everything.
        EXPECT_NE(table[255], U' ');
        EXPECT_GE(distinct.size(), c.at_least_distinct);
    }
}

TEST(SymbolWriter, WritesEveryCellOnceThenOnlyTheChangedOnes) {
    SymbolTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = i == 0 ? U' ' : static_cast<char32_t>(U'\u2800' + i);
    }
    const CellGrid grid{4, 2};
    SymbolWriter writer(table, "<c>", 10);
    std::string out;
    writer.write({0, 1, 0, 0, 0, 0, 0, 2}, grid, out);
    // Whole: both rows from their first cell, reached up from the cursor saved below the
    // picture (in the colours), erased to the right of the picture; back there after.
    EXPECT_EQ(out, "<c>\0337\x1b[2A \u2801  \x1b[m\x1b[K\0338\x1b[1A   \u2802\x1b[m\x1b[K\0338");
    out.clear();
    writer.write({0, 1, 0, 0, 0, 0, 0, 2}, grid, out);
    EXPECT_EQ(out, "") << "nothing changed";
    // Two cells of the first row, with one unchanged blank between: rewritten, as it is
    // shorter than a move; one cell of the second.
    writer.write({3, 1, 4, 0, 0, 0, 0, 0}, grid, out);
    EXPECT_EQ(out, "<c>\0337\x1b[2A\u2803\u2801\u2804\0338\x1b[1A\x1b[3C \0338");
}

TEST(PlainText, TrailingBlanksAreLeftOff) {
    SymbolTable table{};
    table.fill(U'#');
    table[0] = U' ';
    EXPECT_EQ(plain_text({0, 9, 0, 0, 0, 0}, {3, 2}, table), " #\n\n");
}

}  // namespace
}  // namespace linetrail::terminal
