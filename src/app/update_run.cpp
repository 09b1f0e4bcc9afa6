#include "app/update_run.h"

#include "screen/screen.h"

namespace updater::app {

void RunUpdate(RunState& /*state*/, screen::Screen& /*screen*/,
               const std::string& /*update_host*/) {
  // The update run itself comes next; the start-up ends here for now.
}

}  // namespace updater::app
