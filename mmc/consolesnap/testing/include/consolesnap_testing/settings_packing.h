// A test seam of the snap-in's task settings pages: the edited record made not to pack, as a
// record the writer refuses would not.
#pragma once

namespace consolesnap::testing {

// While fail is true, every task settings page's pack of its edited record fails.
void FailTaskSettingsPacking(bool fail);

}  // namespace consolesnap::testing
