#pragma once

#include "host/option_values.h"

namespace CLI {
class App;
}  // namespace CLI

namespace linetrail::host {

// Declares every option of linetrail-host on `app`, in the order and groups the help
// shows them: its names, its value's name, its help, the check its value must pass,
// and the options it excludes or needs. The parser writes each value into `given`,
// which must outlive the parse. Also the help's description, footer and the
// --help and --version flags.
void declare_host_options(CLI::App& app, GivenOptions& given);

}  // namespace linetrail::host
