#pragma once

#include <QString>

namespace talvex {

// The well-known folders of the operator's account and the machine (home, documents, application data,
// temporary files), looked up through the system.
class WellKnownFolders {
 public:
  QString home() const;
  QString documents() const;
  QString applicationData() const;
  QString temporary() const;

  // The lookup in force; registerWellKnownFolders() installs it at start.
  static const WellKnownFolders* instance();
};

// Checks that the system answers the lookup and installs it. Throws std::runtime_error when it does not.
void registerWellKnownFolders();

}  // namespace talvex
