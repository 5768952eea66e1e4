#pragma once

namespace Ostra {
namespace OstraSecurityMLocal {

// The framework's local security data. Nothing is held yet; set-up and tear-down are tracked
// so that the framework's start and end follow their order.
class DataFactory {
  public:
    // Returns 0.
    static int initialize();
    // Returns 0.
    static int finalize();
};

}  // namespace OstraSecurityMLocal
}  // namespace Ostra
