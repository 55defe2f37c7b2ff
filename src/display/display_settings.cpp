#include "display/display_settings.h"

#include <unistd.h>

namespace linetrail::display {

DisplayKind default_display_kind() {
    return ::isatty(STDOUT_FILENO) == 1 ? DisplayKind::Terminal : DisplayKind::None;
}

}  // namespace linetrail::display
