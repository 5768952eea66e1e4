#pragma once

namespace Ostra {

// Sets up the framework's functionality agent: installs the message factory the framework's
// messages are made by. Returns 0.
int initOstraFunctionalityAgent();

// Tears the functionality agent down. Returns 0.
int finiOstraFunctionalityAgent();

}  // namespace Ostra
