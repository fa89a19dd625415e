#include "elevated.h"

#include <QCoreApplication>
#include <QDir>
#include <functional>

#include "services/browser/browser_access_service.h"
#include "services/system/elevated_services.h"
#include "services/support/support_log.h"

namespace talvex::ctl {

namespace {

// The services from the folder of this program, where the installer put them beside it.
int servicesStep(const QStringList& arguments) {
  const auto request = parseElevatedServicesArguments(arguments);
  if (!request) return kElevatedUsage;
  return runElevatedServices(*request, QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
}

// The browsers' loopback allow list in HKLM: the origins are checked again here, and only that list is touched.
int browserAccessStep(const QStringList& arguments) {
  const auto request = parseElevatedBrowserAccessArguments(arguments);
  if (!request) return kElevatedUsage;
  const auto store = systemBrowserPolicyStore();
  return runElevatedBrowserAccess(*request, *store);
}

struct Step {
  const char* name;
  std::function<int(const QStringList&)> run;
};

// Every administrator step this program knows; the first argument names it.
const Step kSteps[] = {
    {"services", servicesStep},
    {"browser-access", browserAccessStep},
};

}  // namespace

int runElevatedStep(const QStringList& arguments) {
  for (const Step& step : kSteps) {
    if (arguments.value(0) == QLatin1String(step.name)) {
      const int code = step.run(arguments);
      logSupportEvent(QStringLiteral("elevated %1 %2: exit code %3")
                          .arg(QString::fromLatin1(step.name), arguments.value(1), QString::number(code)));
      return code;
    }
  }
  return kElevatedUsage;
}

}  // namespace talvex::ctl
