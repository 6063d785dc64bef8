#pragma once

namespace test_support::gui {

/// Registers the hook that answers message boxes (once the toolkit runs).
void install_dialog_hook();

}  // namespace test_support::gui
