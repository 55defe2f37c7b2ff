#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace linetrail::host {

// linetrail-host's --help: each option with its value's name only (its limits and
// conflicts are in its description), descriptions wrapped to 80 columns beside a
// column of names, groups in the order their first option was added and one blank
// line apart.
class HelpFormatter : public CLI::Formatter {
  public:
    static constexpr std::size_t WIDTH = 80;
    static constexpr std::size_t NAME_COLUMN = 28;

    HelpFormatter() { column_width(NAME_COLUMN); }

    [[nodiscard]] std::string make_group(std::string group, bool is_positional,
                                         std::vector<const CLI::Option*> options) const override;
    [[nodiscard]] std::string make_option(const CLI::Option* option,
                                          bool is_positional) const override;
    [[nodiscard]] std::string make_option_opts(const CLI::Option* option) const override;
};

// `text` broken into lines at spaces, none longer than `width` where words allow,
// each after `indent` spaces and ending in a newline.
[[nodiscard]] std::string wrap_text(const std::string& text, std::size_t indent, std::size_t width);

}  // namespace linetrail::host
