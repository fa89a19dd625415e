// start, stop, restart and printers through fake sc.exe / powershell.exe / powershell on PATH.
#include <gtest/gtest.h>

#include "ctl_rig.h"
#include "services/system/windows_names.h"

using talvex::test::CtlSandbox;

namespace {

// Checks talvexctl end to end by its exit status, its two output streams and the fakes' call log.
// Each ActionCase row sets variables that script the fake sc.exe, runs one service command and
// compares all four results. The printer tests script the fake PowerShell's output the same way,
// and the elevated test walks a table of argument lists that must print nothing and reach no fake.
// Every run gets a new CtlSandbox, so the log it is checked against holds that run's calls alone.
struct ActionCase {
  const char* name;
  QStringList args;
  // Added to the sandbox's environment before the run. FAKE_SC_START and FAKE_SC_STOP set the exit
  // code of the fake for that verb: "2" comes back in the message as "(exit code 2)".
  QList<QPair<QString, QString>> env;
  int exitCode;
  // Both texts are UTF-8 and compared whole, so a row must spell out the final newline, and ""
  // demands a silent stream.
  const char* out;
  const char* err;
  QStringList calls;  // the fakes' calls in order
};

// GoogleTest finds this through the argument's namespace, so it must stay beside ActionCase.
// Without it a failure would show the parameter as raw bytes.
void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class CtlServiceAction : public ::testing::TestWithParam<ActionCase> {};

const QString kBridge = talvex::windowsNames::kBridgeService;
const QString kDaemon = talvex::windowsNames::kWhatsAppService;

// The expected log of one verb, bridge before daemon. A restart is sc("stop") + sc("start"): four
// lines, with both stops ahead of the first start.
QStringList sc(const QString& verb) { return {"sc.exe " + verb + " " + kBridge, "sc.exe " + verb + " " + kDaemon}; }

}  // namespace

TEST_P(CtlServiceAction, PrintsTheControllersMessageAndExitsByItsSuccess) {
  const auto& c = GetParam();
  CtlSandbox box;
  for (const auto& [k, v] : c.env) box.env.insert(k, v);
  const auto r = box.run(c.args);
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_EQ(r.out, QString::fromUtf8(c.out));
  EXPECT_EQ(r.err, QString::fromUtf8(c.err));
  // List equality checks order and number. With FAKE_SC_STOP at "1", a restart must log both
  // stops, so the first failure does not spare the second service, and no start.
  EXPECT_EQ(box.calls(), c.calls);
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
        // The administrator step is this program beside itself ("talvexctl elevated services ..."); without a
        // service manager here it fails, and the operator reads the administrator step's message.
        ActionCase{"StartNeedingTheAdministrator",
                   {"start"},
                   {{"FAKE_SC_START", "5"}},
                   1,
                   "",
                   "Could not start services: Administrator permission was denied or the elevated command failed "
                   "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).\n",
                   sc("start")},
        ActionCase{"RestartNeedingTheAdministrator",
                   {"restart"},
                   {{"FAKE_SC_STOP", "5"}},
                   1,
                   "",
                   "Could not stop services: Administrator permission was denied or the elevated command failed "
                   "(TALVEX Terminal Bridge, TALVEX WhatsApp Service).\n",
                   sc("stop")},
        ActionCase{"RestartStopsThenStarts", {"restart"}, {}, 0, "Services started.\n", "", sc("stop") + sc("start")},
        ActionCase{
            "RestartEndsAtAFailedStop",
            {"restart"},
            {{"FAKE_SC_STOP", "1"}},
            1,
            "",
            "Could not stop services: TALVEX Terminal Bridge: exit code 1; TALVEX WhatsApp Service: exit code 1\n",
            sc("stop")}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return std::string(info.param.name); });

// Four lines go in and three come out: the blank one is dropped and the ends are trimmed, while
// the double space inside a name and the repeated printer stay.
TEST(CtlPrinters, ListsWhatPowerShellNamesTrimmedInItsOrder) {
  CtlSandbox box;
  box.env.insert("FAKE_PRINTERS", "EPSON TM-T88V\\r\\n  Kitchen  Printer  \\r\\n\\r\\nEPSON TM-T88V\\r\\n");
  const auto r = box.run({"printers"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "EPSON TM-T88V\nKitchen  Printer\nEPSON TM-T88V\n");
  // The encoding is set before Get-Printer runs, so that names outside ASCII survive the pipe;
  // $false asks for UTF-8 without a byte order mark.
  EXPECT_EQ(box.calls(),
            QStringList{"powershell -NoProfile -Command [Console]::OutputEncoding = "
                        "[System.Text.UTF8Encoding]::new($false); Get-Printer | Select-Object -ExpandProperty Name"});
}

// Two ways to have no usable list: a failing PowerShell, whose output is ignored even though it
// names a printer, and a successful one that prints only blanks. Neither counts as an error of the
// command, which still exits 0.
TEST(CtlPrinters, FallsBackToTheCommonReceiptPrinters) {
  for (const auto& [output, code] :
       {QPair<QString, QString>{"Office Laser\\n", "1"}, QPair<QString, QString>{"\\r\\n  \\r\\n", "0"}}) {
    CtlSandbox box;
    box.env.insert("FAKE_PRINTERS", output);
    box.env.insert("FAKE_PRINTERS_EXIT", code);
    const auto r = box.run({"printers"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "POS-80C\nXP-80C\nEPSON TM-T20III\nGeneric / Text Only\n");
  }
}

// "talvexctl elevated ..." is the administrator step: a fixed table of steps with short keys, nothing else.
TEST(CtlElevated, RefusesWhatItDoesNotKnowAndWritesNothing) {
  const std::pair<QStringList, int> rows[] = {
      {{"elevated"}, 87},
      {{"elevated", "printers"}, 87},
      {{"elevated", "services", "start", "printer"}, 87},
      {{"elevated", "services", "stop", "--register", "bridge", "bridge"}, 87},
      {{"elevated", "services", "start", "C:\\Temp\\evil.exe"}, 87},
      {{"elevated", "services", "start", "bridge"}, 50},  // understood; no service manager here
      {{"elevated", "browser-access", "allow"}, 87},
      {{"elevated", "browser-access", "allow", "--origin", "http://till2.local:8080"}, 87},
      {{"elevated", "browser-access", "allow", "--origin", "https://pos.example.com/"}, 87},
      {{"elevated", "browser-access", "set", "--origin", "https://pos.example.com"}, 87},
      {{"elevated", "browser-access", "allow", "--origin", "https://pos.example.com"}, 0},  // no browser here
  };
  for (const auto& [args, code] : rows) {
    CtlSandbox box;
    const auto r = box.run(args);
    EXPECT_EQ(r.exitCode, code) << args.join(' ').toStdString();
    // The exit status is the only answer this step gives, even when it refuses. Joining the
    // streams checks both at once, and the arguments in the message tell which row failed.
    EXPECT_EQ(r.out + r.err, QString()) << args.join(' ').toStdString();
    EXPECT_EQ(box.calls(), QStringList()) << args.join(' ').toStdString();
  }
}
