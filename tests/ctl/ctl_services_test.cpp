// start, stop, restart and printers through fake sc.exe / powershell.exe / powershell on PATH.
#include <gtest/gtest.h>

#include "ctl_rig.h"

using talvex::test::CtlSandbox;

namespace {

// Checks how service commands and the printer list turn the results of system tools into messages
// and exit codes. An ActionCase sets environment variables that steer the scripts, the program
// runs once, and its output and the ordered call log are compared with the case. The printer tests
// do the same with the text and exit code of the PowerShell script. Every case uses a new sandbox,
// so settings and logs do not mix.
struct ActionCase {
  const char* name;
  QStringList args;
  // Variables read by the scripts: {"FAKE_SC_START", "5"} makes both start calls exit with 5.
  QList<QPair<QString, QString>> env;
  int exitCode;
  const char* out;
  const char* err;
  QStringList calls;  // the fakes' calls in order ("powershell.exe" alone: arguments not compared)
};

// GoogleTest finds this through the struct's namespace and shows the case name instead of a dump
// of its bytes.
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class CtlServiceAction : public ::testing::TestWithParam<ActionCase> {};

// The log has no quotes around arguments, so these names appear in the expected calls just as they
// are.
const QString kBridge = QStringLiteral("TALVEX Terminal Bridge");
const QString kDaemon = QStringLiteral("TALVEX WhatsApp Service");

// The bridge comes first and the daemon second. sc("stop") gives "sc.exe stop TALVEX Terminal
// Bridge", then the same for the WhatsApp service.
QStringList sc(const QString& verb) { return {"sc.exe " + verb + " " + kBridge, "sc.exe " + verb + " " + kDaemon}; }

}  // namespace

// Exit code 5 from sc.exe leads to a single powershell.exe call after both services were tried,
// and that call's exit code decides the outcome. Code 2 is reported per service without this step.
// Both services are tried even when the first fails, but a failed stop keeps restart from going on
// to start.
TEST_P(CtlServiceAction, PrintsTheControllersMessageAndExitsByItsSuccess) {
  const auto& c = GetParam();
  CtlSandbox box;
  for (const auto& [k, v] : c.env) box.env.insert(k, v);
  const auto r = box.run(c.args);
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.out, QString::fromUtf8(c.out));
  EXPECT_EQ(r.err, QString::fromUtf8(c.err));
  QStringList calls = box.calls();
  for (auto& call : calls) {
    // Cuts the line down to the program name in place, so the case pins when and how often the
    // call happens but not its arguments. Calls logged as plain "powershell" do not match this
    // prefix.
    if (call.startsWith("powershell.exe ")) call = "powershell.exe";
  }
  // Order and number both count: a stray start after a failed stop would make the lists differ.
  EXPECT_EQ(calls, c.calls);
}

// Exit statuses of real processes are 8-bit here, so sc.exe's 1056, 1060 and 1062 cannot come from a fake;
// the controller's own tests cover them with an injected runner.
INSTANTIATE_TEST_SUITE_P(
    Actions, CtlServiceAction,
    ::testing::Values(
        ActionCase{"Start", {"start"}, {}, 0, "Services started.\n", "", sc("start")},
        ActionCase{"Stop", {"stop"}, {}, 0, "Services stopped.\n", "", sc("stop")},
        ActionCase{"StartFailsWithOutput",
                   {"start"},
                   {{"FAKE_SC_START", "2"}, {"FAKE_SC_STDOUT", "  The service did not respond.  "}},
                   1,
                   "",
                   "Could not start services: TALVEX Terminal Bridge: The service did not respond. (exit code 2); "
                   "TALVEX WhatsApp Service: The service did not respond. (exit code 2)\n",
                   sc("start")},
        ActionCase{"StartElevatedAccepted", {"start"}, {{"FAKE_SC_START", "5"}}, 0, "Services started.\n", "",
                   sc("start") + QStringList{"powershell.exe"}},
        ActionCase{"StartElevationDeclined",
                   {"start"},
                   {{"FAKE_SC_START", "5"}, {"FAKE_PS_EXE_EXIT", "1"}},
                   1,
                   "",
                   "Could not start services: Administrator permission was denied or the elevated command failed "
                   "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).\n",
                   sc("start") + QStringList{"powershell.exe"}},
        ActionCase{"RestartStopsThenStarts", {"restart"}, {}, 0, "Services started.\n", "", sc("stop") + sc("start")},
        ActionCase{"RestartEndsAtAFailedStop",
                   {"restart"},
                   {{"FAKE_SC_STOP", "1"}},
                   1,
                   "",
                   "Could not stop services: TALVEX Terminal Bridge: exit code 1; TALVEX WhatsApp Service: exit code 1\n",
                   sc("stop")}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

TEST(CtlPrinters, ListsWhatPowerShellNamesTrimmedInItsOrder) {
  CtlSandbox box;
  // The doubled backslashes reach the script as escapes and become real line breaks there. Of the
  // four resulting lines the blank one is dropped, outer spaces are trimmed, the double space
  // inside the second name stays, and the repeated name is listed twice.
  box.env.insert("FAKE_PRINTERS", "EPSON TM-T88V\\r\\n  Kitchen  Printer  \\r\\n\\r\\nEPSON TM-T88V\\r\\n");
  const auto r = box.run({"printers"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "EPSON TM-T88V\nKitchen  Printer\nEPSON TM-T88V\n");
  // Listing uses "powershell" without the .exe, so it reaches a different script from the service
  // actions and is steered by different variables.
  EXPECT_EQ(box.calls(), QStringList{"powershell -NoProfile -Command [Console]::OutputEncoding = "
                                     "[System.Text.UTF8Encoding]::new($false); Get-Printer | Select-Object -ExpandProperty Name"});
}

TEST(CtlPrinters, FallsBackToTheCommonReceiptPrinters) {
  // Two ways to end up without printers: a failing command, whose output is ignored although it
  // names one, and a successful command that prints only blank lines.
  for (const auto& [output, code] : {QPair<QString, QString>{"Office Laser\\n", "1"}, QPair<QString, QString>{"\\r\\n  \\r\\n", "0"}}) {
    CtlSandbox box;
    box.env.insert("FAKE_PRINTERS", output);
    box.env.insert("FAKE_PRINTERS_EXIT", code);
    const auto r = box.run({"printers"});
    // Falling back is not reported as an error.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "POS-80C\nXP-80C\nEPSON TM-T20III\nGeneric / Text Only\n");
  }
}
