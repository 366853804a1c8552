/*
 * Passes the IDE services and registration procedure to RunWizardEntry, along with an install step
 * that adds quick open before the peek window.
 */
#include "quickopen/wizard.h"

#include "quickopen/peek_window.h"
#include "quickopen/quick_open_command.h"

namespace corvane {

bool InitWizard(ide::Ide* services, const TWizardRegisterProc& register_wizard) {
  return RunWizardEntry(services, register_wizard, [](TBootstrapper& bootstrapper) {
    InstallQuickOpen(bootstrapper);
    InstallPeekWindow(bootstrapper);
  });
}

}  // namespace corvane
