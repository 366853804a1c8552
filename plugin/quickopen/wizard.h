#pragma once
// The plug-in's one entry, the IDE's "INITWIZARD0001": it loads the
// bootstrapper and installs quick open and the peek window in it.
#include "features/bootstrapper.h"

namespace corvane {

// services must be the IDE's own; false on any failure, which goes to the
// IDE's exception handler.
bool InitWizard(ide::Ide* services, const TWizardRegisterProc& register_wizard);

}  // namespace corvane
