/*
 * Collects diagnostic material about the program and its two services into memory, redacts it and
 * writes it as one zip archive. Local files and texts are gathered first, then the printer query,
 * the event logs and the status probes are awaited one after another. All of them add to one
 * Collected value, where a part that fails leaves a line of explanation and does not stop the
 * rest. The finish step must come last, because it searches the gathered files for secrets found
 * in any of them and only then builds README.txt. Writing the archive is a separate, synchronous
 * step.
 */
#include "services/support/support_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include "build_settings.h"
#include "services/http/bridge_api_service.h"
#include "services/settings/file_facts.h"
#include "services/support/secret_redaction.h"
#include "services/http/status_json.h"
#include "services/support/support_log.h"
#include "services/system/system_programs.h"
#include "services/system/windows_names.h"
#include "services/system/windows_service_controller.h"

namespace talvex {

namespace {

using ojson = nlohmann::ordered_json;

// Used for the query and for the heading above the events. The descriptions in addEventLog spell
// out "last 7 days" as plain text, so a new value has to be entered there too.
constexpr int kEventLogDays = 7;

// The manifest's entries, written into README.txt at the end.
struct Collected {
  // In the order they were added, which is also their order in the archive after README.txt. Until
  // finish has run, the bytes may still hold secrets.
  QList<ZipEntry> files;
  QStringList descriptions;  // "name  what", one per file
  QStringList unreadable;
  QStringList redactions;
  // Raw secret values to search for in the files. They serve finish only and are not copied into
  // the bundle.
  QStringList secrets;
};

// Adds the file and its description together, which keeps README.txt in step with the archive.
// Entries put into `files` directly would be missing from the list.
void addFile(Collected& c, const QString& name, const QString& what, QByteArray bytes) {
  c.files << ZipEntry{name, std::move(bytes)};
  c.descriptions << name + QStringLiteral("\n    ") + what;
}

void addPart(Collected& c, const QString& name, const QString& what, const PartText& part) {
  // Only a missing text counts as unreadable; an empty one still becomes a file of its own.
  if (part.text) {
    addFile(c, name, what, part.text->toUtf8());
  } else {
    c.unreadable << name + QStringLiteral(": ") + part.problem;
  }
}

QString stamp(const QDateTime& moment) { return isoWithOffset(moment); }

QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

QString factsLine(const FileFacts& facts) {
  // collectSettings relies on this layout, a line break and four spaces between path and facts,
  // when it indents kept files further.
  if (!facts.exists) return shownPath(facts.path) + QStringLiteral("\n    not found\n");
  return shownPath(facts.path) +
         QStringLiteral("\n    %1 bytes, modified %2\n").arg(facts.size).arg(stamp(facts.modified));
}

// Takes a zero-based index, so 0 gives "1-settings-folder" and 3 gives "4-place". The folder keeps
// files of the same name from different places apart in the archive.
QString placeName(int index) {
  static const char* names[] = {"1-settings-folder", "2-program-folder", "3-working-folder"};
  return index < 3 ? QString::fromLatin1(names[index]) : QStringLiteral("%1-place").arg(index + 1);
}

// Every kept generation beside the settings file, read as found (nothing renamed): the timestamped kept files
// ("terminal-settings.<UTC time>.kept") and any of an earlier scheme ("appsettings.terminal.<anything>.json").
QStringList generationFiles(const QString& settingsPath) {
  const QFileInfo info(settingsPath);
  QStringList out;
  // completeBaseName() cuts at the last dot; baseName() would cut at the first and leave just
  // "appsettings".
  const QString base = info.completeBaseName();  // "appsettings.terminal"
  // The second pattern finds names such as "appsettings.terminal.previous.json".
  const QStringList patterns{QStringLiteral("terminal-settings.*.kept"), base + QStringLiteral(".*.json")};
  for (const QFileInfo& kept : QDir(info.absolutePath()).entryInfoList(patterns, QDir::Files, QDir::Name)) {
    if (kept.fileName() != info.fileName()) out << kept.filePath();
  }
  return out;
}

void collectSettings(Collected& c, const SupportBundleSources& s) {
  QString index = QStringLiteral("The places a save considers, in its order, as found on disk.\n\n");
  QStringList seen;
  for (int i = 0; i < s.settingsCandidates.size(); ++i) {
    const QString path = s.settingsCandidates[i];
    // Made absolute so that a relative and a full path to the same file compare equal. Symbolic
    // links are not resolved.
    const QString canonical = QFileInfo(path).absoluteFilePath();
    const qsizetype earlier = seen.indexOf(canonical);
    // Repeated places are appended as well, so that position i in the list remains place i + 1. If
    // places 1 and 3 are the same file, indexOf returns 0 for the third and the text says "place
    // 1".
    seen << canonical;
    index += QStringLiteral("%1. ").arg(i + 1) + factsLine(factsOf(path));
    if (earlier >= 0) {
      index += QStringLiteral("    the same file as place %1\n").arg(earlier + 1);
      // The facts of a repeated place are listed, but its files are already in the bundle under
      // the earlier place.
      continue;
    }
    // A missing settings file does not end the search: kept generations beside it are still
    // collected.
    QStringList files = QFileInfo(path).isFile() ? QStringList{path} : QStringList{};
    const QStringList kept = generationFiles(path);
    for (const QString& k : kept)
      index += QStringLiteral("    kept: ") +
               factsLine(factsOf(k)).replace(QStringLiteral("\n    "), QStringLiteral("\n          "));
    files += kept;
    for (const QString& file : files) {
      const QString name = QStringLiteral("settings/") + placeName(i) + u'/' + QFileInfo(file).fileName();
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) {
        c.unreadable << name + QStringLiteral(": could not be read (") + f.errorString() + u')';
        continue;
      }
      // Redacted right after reading, so only the cleaned copy joins the files. The values taken
      // out go to c.secrets for the search through all other parts.
      const RedactedDocument doc = redactSettingsDocument(f.readAll(), s.shippedRegistrationKey);
      for (const QString& note : doc.notes)
        c.redactions << name + QStringLiteral(": ") + note + QStringLiteral(" replaced by <redacted>");
      c.secrets += doc.secretValues;
      addFile(c, name,
              file == path ? QStringLiteral("the settings file at ") + shownPath(path)
                           : QStringLiteral("a kept earlier generation, ") + shownPath(file),
              doc.bytes);
    }
  }
  addFile(c, QStringLiteral("settings/locations.txt"),
          QStringLiteral("each place a save considers: path, size, modification time, kept generations"),
          index.toUtf8());
}

void collectLogs(Collected& c, const QString& folder) {
  const QDir dir(folder);
  // The test for an empty name is needed because QDir takes an empty path as the working
  // directory, which exists and would be searched for logs.
  if (folder.isEmpty() || !dir.exists()) {
    c.unreadable << QStringLiteral("logs: there is no support log folder at ") + shownPath(folder) +
                        QStringLiteral(" (nothing logged yet)");
    return;
  }
  const QFileInfoList logs = dir.entryInfoList({QStringLiteral("talvex*.log")}, QDir::Files, QDir::Name);
  if (logs.isEmpty())
    c.unreadable << QStringLiteral("logs: the support log folder ") + shownPath(folder) +
                        QStringLiteral(" holds no log");
  for (const QFileInfo& log : logs) {
    const QString name = QStringLiteral("logs/") + log.fileName();
    QFile f(log.filePath());
    if (!f.open(QIODevice::ReadOnly)) {
      c.unreadable << name + QStringLiteral(": could not be read (") + f.errorString() + u')';
      continue;
    }
    // The log goes in as read; finish redacts it later, when the secrets from all parts are known.
    addFile(c, name, QStringLiteral("the support log ") + shownPath(log.filePath()), f.readAll());
  }
}

QString printersText(const ProcessResult& result) {
  QString text = QStringLiteral("The printer query (PowerShell Get-Printer) as run by this user.\n");
  // Without a started process there is no exit code or output to describe, so the text ends here.
  if (result.startError) return text + QStringLiteral("It could not be started: ") + *result.startError + u'\n';
  if (result.timedOut) text += QStringLiteral("It did not finish in time; what it printed so far:\n");
  else text += QStringLiteral("Exit code %1.\n").arg(result.exitCode);
  int perUser = 0;
  // Accepts Windows and Unix line ends; blank lines are dropped below.
  for (const QString& piece : result.stdOut.split(QRegularExpression(QStringLiteral("\r?\n")))) {
    const QString name = piece.trimmed();
    if (name.isEmpty()) continue;
    text += QStringLiteral("  ") + name;
    // The literal stands for two backslashes, the start of a network name such as \\server\queue.
    if (name.startsWith(QLatin1String("\\\\"))) {
      text += QStringLiteral("    [per-user connection: a service running as LocalSystem cannot see it]");
      ++perUser;
    }
    text += u'\n';
  }
  if (!result.stdErr.trimmed().isEmpty()) text += QStringLiteral("Errors:\n") + result.stdErr.trimmed() + u'\n';
  if (perUser)
    text += QStringLiteral("%1 per-user connection(s): install them as local printers for the print bridge.\n")
                .arg(perUser);
  return text;
}

QString servicesText(const SupportBundleSources& s, Collected& c) {
  QString text;
  for (const QString& service : WindowsServiceController::serviceNames()) {
    // A reader given in the sources takes precedence, which lets a caller supply the answers;
    // otherwise the system is asked.
    const PartText part = s.serviceReader ? s.serviceReader(service) : readServiceConfiguration(service);
    if (part.text) {
      text += *part.text + u'\n';
    } else {
      // A failure is written into the text as well as into the unreadable list, so services.txt
      // has an entry for each service whatever happened.
      text += QStringLiteral("Service: ") + service + QStringLiteral("\nCould not be read: ") + part.problem +
              QStringLiteral("\n\n");
      c.unreadable << QStringLiteral("services.txt (") + service + QStringLiteral("): ") + part.problem;
    }
  }
  return text;
}

QStringList wevtutilQuery(const QString& log, const QString& condition) {
  // timediff counts in milliseconds, so 7 days become 7 * 86400000 = 604800000. The product is
  // 64-bit because 25 days or more would no longer fit into an int. The last argument asks for the
  // newest events first.
  return {QStringLiteral("qe"), log,
          QStringLiteral("/q:*[System[%1 and TimeCreated[timediff(@SystemTime) <= %2]]]")
              .arg(condition)
              .arg(qint64(kEventLogDays) * 86400000),
          QStringLiteral("/f:text"), QStringLiteral("/rd:true")};
}

QStringList systemLogArguments() {
  return wevtutilQuery(
      QStringLiteral("System"),
      QStringLiteral("Provider[@Name='Service Control Manager'] and (EventID>=7000 and EventID<=7045)"));
}

QStringList applicationLogArguments() {
  // The parentheses matter: "and" binds tighter than "or" in the query, so without them the time
  // limit would apply to 1026 only and every 1000 entry would be returned.
  return wevtutilQuery(QStringLiteral("Application"), QStringLiteral("(EventID=1000 or EventID=1026)"));
}

// wevtutil's text form starts each event with "Event[<n>]:"; the events that name one of `words` are kept.
PartText eventsNaming(const ProcessResult& result, const QStringList& words, const QString& heading) {
  if (result.startError) return {std::nullopt, QStringLiteral("wevtutil could not be started: ") + *result.startError};
  if (result.timedOut) return {std::nullopt, QStringLiteral("wevtutil did not finish in time")};
  // Both output streams go into the reason, folded onto one line, since it becomes a single entry
  // in README.txt.
  if (result.exitCode != 0) {
    const QString why = (result.stdErr + u' ' + result.stdOut).simplified();
    return {std::nullopt, QStringLiteral("wevtutil failed with exit code %1%2")
                              .arg(result.exitCode)
                              .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why)};
  }
  // The multiline option lets ^ match at the start of each line and not just at the start of the
  // whole output.
  static const QRegularExpression eventStart(QStringLiteral("^Event\\[\\d+\\]:"), QRegularExpression::MultilineOption);
  QStringList events;
  QList<qsizetype> starts;
  for (auto it = eventStart.globalMatch(result.stdOut); it.hasNext();) starts << it.next().capturedStart();
  // An event reaches from its own start to the next one, and the last to the end of the output.
  // With starts 0 and 400 in 1000 characters the pieces are 400 and 600 long. Anything before the
  // first start is left out.
  for (qsizetype i = 0; i < starts.size(); ++i) {
    const QString event =
        result.stdOut.mid(starts[i], (i + 1 < starts.size() ? starts[i + 1] : result.stdOut.size()) - starts[i])
            .trimmed();
    for (const QString& word : words) {
      if (event.contains(word, Qt::CaseInsensitive)) {
        events << event;
        // One matching word is enough; going on would add an event that names both services twice.
        break;
      }
    }
  }
  // No matching event is a valid answer: the part then holds the heading and "0 entries" and is
  // not reported as unreadable.
  QString text = heading + QStringLiteral("\n%1 entr%2 in the last %3 days.\n\n")
                               .arg(events.size())
                               .arg(events.size() == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                               .arg(kEventLogDays);
  return {text + events.join(QStringLiteral("\n\n")) + (events.isEmpty() ? QString() : QStringLiteral("\n")), {}};
}

// System log entries are searched for the service names, Application log entries for the
// executable names below.
QStringList serviceWords() { return WindowsServiceController::serviceNames(); }
QStringList executableWords() { return {windowsNames::kBridgeExecutable, windowsNames::kWhatsAppExecutable}; }
QString systemLogHeading() {
  return QStringLiteral("System event log, Service Control Manager entries 7000-7045 that name either service.");
}
QString applicationLogHeading() {
  return QStringLiteral("Application event log, crash entries 1000 and 1026 of either service's executable.");
}
QString noEventLogText() { return QStringLiteral("Not on this system: there is no Windows event log here.\n"); }

QByteArray statusDocument(const QDateTime& bridgeAt, const BridgeServiceStatus& bridge, const QDateTime& daemonAt,
                          const WhatsAppServiceStatus& whatsApp) {
  ojson j;
  // The time is set first and the status merged in after it. The ordered JSON type keeps insertion
  // order, so "takenAt" leads each section.
  j["bridge"] = {{"takenAt", stamp(bridgeAt).toStdString()}};
  j["bridge"].update(bridgeStatusJson(bridge));
  j["whatsApp"] = {{"takenAt", stamp(daemonAt).toStdString()}};
  j["whatsApp"].update(whatsAppStatusJson(whatsApp, false));
  return QByteArray::fromStdString(j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) + '\n';
}

QString systemText(const SupportBundleSources& s) {
  return QStringLiteral("Manager: ") + s.program + u' ' + QString::fromLatin1(build::versionWithBuild) + u'\n' +
         systemDetailsText(s.screenScale);
}

QByteArray manifest(const SupportBundleSources& s, const Collected& c, const QDateTime& at, const QString& computer) {
  QString text = QStringLiteral("TALVEX Terminal Bridge Manager support bundle\n\n");
  text += QStringLiteral("Written by: ") + s.program + u' ' + QString::fromLatin1(build::versionWithBuild) + u'\n';
  text += QStringLiteral("Computer: ") + computer + u'\n';
  text += QStringLiteral("Written at: ") + stamp(at) + QStringLiteral("\n\nFiles:\n");
  // Listed by hand, because README.txt is made from the descriptions and so cannot be among them.
  text += QStringLiteral("  README.txt\n    this list\n");
  for (const QString& d : c.descriptions) text += QStringLiteral("  ") + d + u'\n';
  text += QStringLiteral("\nRedacted (never in this bundle: registration keys, the pairing QR text, passwords):\n");
  if (c.redactions.isEmpty()) text += QStringLiteral("  nothing needed redacting\n");
  for (const QString& r : c.redactions) text += QStringLiteral("  ") + r + u'\n';
  text += QStringLiteral("\nCould not be read (the bundle holds the rest):\n");
  if (c.unreadable.isEmpty()) text += QStringLiteral("  nothing: every part was read\n");
  for (const QString& u : c.unreadable) text += QStringLiteral("  ") + u + u'\n';
  return text.toUtf8();
}

// Gathered without awaits; the probes and processes are awaited by the coroutine between these steps.
Collected collectLocalParts(const SupportBundleSources& s) {
  // The order of the calls below is the order of the files in the archive and in README.txt.
  Collected c;
  addFile(c, QStringLiteral("report.txt"), QStringLiteral("the diagnostic report as the diagnostics page builds it"),
          s.report.toUtf8());
  collectSettings(c, s);
  collectLogs(c, s.supportLogFolder);
  addFile(c, QStringLiteral("services.txt"),
          QStringLiteral("both services as the service manager has them: binary path, start type, account, state, "
                         "process id, recovery actions"),
          servicesText(s, c).toUtf8());
  addFile(c, QStringLiteral("system.txt"),
          QStringLiteral("Windows version and build, locale, ANSI and OEM code pages, screen scale"),
          systemText(s).toUtf8());
  for (const BundleExtraPart& part : s.extraParts) {
    // A part without a reader is reported as unreadable with "no reader" and is not silently left
    // out.
    addPart(c, part.name, part.what, part.read ? part.read() : PartText{std::nullopt, QStringLiteral("no reader")});
  }
  return c;
}

void addPrinters(Collected& c, const ProcessResult& result) {
  // Unlike an event log that fails, a failed printer query still yields its file, holding the
  // error or the partial output, in addition to the note here. A nonzero exit code appears only in
  // the file.
  if (result.startError)
    c.unreadable << QStringLiteral("printers.txt: the printer query could not be started (") + *result.startError +
                        u')';
  else if (result.timedOut) c.unreadable << QStringLiteral("printers.txt: the printer query did not finish in time");
  addFile(
      c, QStringLiteral("printers.txt"),
      QStringLiteral("the printers as the printer query returns them; per-user connections (\\\\server\\queue) marked"),
      printersText(result).toUtf8());
}

void addEventLog(Collected& c, bool system, const PartText& part) {
  addPart(c, system ? QStringLiteral("event-log/system.txt") : QStringLiteral("event-log/application.txt"),
          system
              ? QStringLiteral(
                    "the System log's Service Control Manager entries (7000-7045) naming either service, last 7 days")
              : QStringLiteral("the Application log's crash entries (1000, 1026) of either executable, last 7 days"),
          part);
}

void addStatus(Collected& c, const QByteArray& document) {
  addFile(c, QStringLiteral("status.json"),
          QStringLiteral("both services' status answers with the time each was taken (the pairing QR text left out)"),
          document);
}

void addNoStatus(Collected& c) { c.unreadable << QStringLiteral("status.json: no service client to probe with"); }

// Takes the collected parts by value because it rewrites their bytes and adds to the list of
// redactions.
SupportBundle finish(const SupportBundleSources& s, Collected c) {
  // Read once, so that the time in README.txt and the one in the archive's file name agree.
  const QDateTime at = s.clock ? s.clock() : QDateTime::currentDateTime();
  const QString computer = computerName();
  // Every value found secret is scrubbed from every part, wherever else it turns up (a log line, say).
  QStringList secrets = c.secrets;
  // Added even when no settings file contained it, since it may still stand in a log or the
  // report.
  if (!s.shippedRegistrationKey.isEmpty()) secrets << s.shippedRegistrationKey;
  for (ZipEntry& entry : c.files) {
    int replaced = 0;
    QStringList notes;
    // Looks for telling names first, then for known values that stand without one. Settings files
    // have been through this already, and their marks are skipped, so they get no second note.
    // Each entry is decoded as UTF-8 here, so a part with binary content would not come through
    // unchanged.
    entry.bytes = redactSecretLookingText(QString::fromUtf8(entry.bytes), &notes).toUtf8();
    entry.bytes = scrubSecrets(entry.bytes, secrets, &replaced);
    for (const QString& note : notes)
      c.redactions << entry.name + QStringLiteral(": the value of ") + note + QStringLiteral(" replaced by <redacted>");
    if (replaced)
      c.redactions << entry.name +
                          QStringLiteral(": %1 secret value(s) found in the text replaced by <redacted>").arg(replaced);
  }
  SupportBundle bundle;
  // Built after the loop, because the loop adds to the redactions that README.txt lists.
  bundle.files << ZipEntry{QStringLiteral("README.txt"), manifest(s, c, at, computer)};
  bundle.files += c.files;
  bundle.unreadable = c.unreadable;
  bundle.redactions = c.redactions;
  bundle.collectedAt = at;
  bundle.computer = computer;
  return bundle;
}

QDateTime now() { return QDateTime::currentDateTime(); }

}  // namespace

SupportBundleSources defaultBundleSources(QString program, QString report, BridgeApiService* api,
                                          const SettingsFileEnvironment& settingsEnvironment) {
  SupportBundleSources s;
  s.program = std::move(program);
  s.report = std::move(report);
  // The same list, in the same order, that a save works through, so the bundle shows which file
  // would be tried first.
  s.settingsCandidates = settingsFilePaths(settingsEnvironment);
  s.supportLogFolder = supportLogFolderFor(settingsEnvironment);
  s.shippedRegistrationKey = QString::fromUtf8(build::defaultRegistrationKey);
  s.api = api;
  s.runner = defaultProcessRunner;
#ifdef _WIN32
  s.windowsEventLog = true;
#endif
  s.serviceReader = readServiceConfiguration;
  s.clock = now;
  // Further features' tables join the bundle here, as s.extraParts entries.
  return s;
}

// The sources are taken by value: a coroutine keeps its parameters in its own frame, whereas a
// reference could outlive its object across the awaits.
QCoro::Task<SupportBundle> collectSupportBundle(SupportBundleSources sources) {
  Collected c = collectLocalParts(sources);

  ProcessOptions utf8Output;
  // The printer query is read as UTF-8, while wevtutil below is read in the OEM code page;
  // exchanging the two would garble names outside ASCII.
  utf8Output.codec = OutputCodec::utf8;
  utf8Output.timeLimit = std::chrono::seconds(20);
  addPrinters(c, co_await runCatching(sources.runner, systemPrograms::printerQueryProgram(),
                                      systemPrograms::printerQueryArguments(), utf8Output));

  if (sources.windowsEventLog) {
    ProcessOptions logOutput;
    logOutput.codec = OutputCodec::oem;
    // The processes run one after another, so their limits add up: 20 + 30 + 30 = 80 seconds,
    // before the status probes.
    logOutput.timeLimit = std::chrono::seconds(30);
    const QString wevtutil = systemProgram(QStringLiteral("wevtutil.exe"));
    const ProcessResult system = co_await runCatching(sources.runner, wevtutil, systemLogArguments(), logOutput);
    addEventLog(c, true, eventsNaming(system, serviceWords(), systemLogHeading()));
    const ProcessResult application =
        co_await runCatching(sources.runner, wevtutil, applicationLogArguments(), logOutput);
    addEventLog(c, false, eventsNaming(application, executableWords(), applicationLogHeading()));
  } else {
    // Both files exist on other systems too and say why they are empty, so nothing is listed as
    // unreadable.
    addEventLog(c, true, PartText{noEventLogText(), {}});
    addEventLog(c, false, PartText{noEventLogText(), {}});
  }

  QPointer<BridgeApiService> api(sources.api);
  if (api) {
    // Each time is taken just before its own probe, as the first answer may be slow in coming.
    const QDateTime bridgeAt = now();
    const BridgeServiceStatus bridge = co_await api->checkBridgeHealth();
    const QDateTime daemonAt = now();
    WhatsAppServiceStatus whatsApp;
    // Tested again because the service object may have been destroyed during the await, which
    // turns the QPointer null. The WhatsApp section then shows a default status.
    if (api) whatsApp = co_await api->checkWhatsAppStatus();
    // The pairing text joins the secrets so that copies of it in the report or a log are scrubbed
    // as well.
    if (whatsApp.qr) c.secrets << *whatsApp.qr;
    addStatus(c, statusDocument(bridgeAt, bridge, daemonAt, whatsApp));
  } else {
    addNoStatus(c);
  }
  co_return finish(sources, std::move(c));
}

QString supportBundleFileName(const QString& computer, const QDateTime& moment) {
  QString name;
  for (const QChar ch : computer) {
    // Compared by range because QChar's own letter test also accepts letters outside ASCII. "Front
    // Desk 2" becomes "Front-Desk-2".
    const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                       ch == u'.' || ch == u'_' || ch == u'-';
    name += plain ? ch : u'-';
  }
  // Each character yields exactly one, so the name is empty only if the computer name was.
  if (name.isEmpty()) name = QStringLiteral("computer");
  return QStringLiteral("talvex-support-") + name + u'-' + moment.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
         QStringLiteral(".zip");
}

QString defaultBundleFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

BundleWriteResult writeSupportBundle(const SupportBundle& bundle, const QString& folder) {
  BundleWriteResult result;
  if (folder.isEmpty()) {
    result.error = QStringLiteral("no folder to write it to");
    return result;
  }
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    result.error = QStringLiteral("the folder %1 could not be made").arg(QDir::toNativeSeparators(folder));
    return result;
  }
  QString error;
  const std::optional<QByteArray> archive = buildZipArchive(bundle.files, &error);
  if (!archive) {
    result.error = QStringLiteral("the archive could not be made (%1)").arg(error);
    return result;
  }
  const QString fileName = supportBundleFileName(bundle.computer, bundle.collectedAt);
  QString path = QDir(folder).filePath(fileName);
  // An existing file is not chosen as the target: the second bundle of the same second gets
  // "-2.zip", the next "-3.zip". Each try starts from fileName, so the suffixes do not pile up.
  for (int n = 2; QFileInfo::exists(path); ++n) {
    path = QDir(folder).filePath(QString(fileName).replace(QLatin1String(".zip"), QStringLiteral("-%1.zip").arg(n)));
  }
  QSaveFile file(path);
  // The chain stops at the first step that fails, and errorString() then describes that step.
  // QSaveFile puts the file under its final name only at commit, so a failure leaves no
  // half-written archive there.
  if (!file.open(QIODevice::WriteOnly) || file.write(*archive) != archive->size() || !file.commit()) {
    result.error =
        QStringLiteral("%1 could not be written (%2)").arg(QDir::toNativeSeparators(path), file.errorString());
    return result;
  }
  result.ok = true;
  result.path = QDir::toNativeSeparators(path);
  // Logged after the archive is complete, so this line appears in the next bundle and not in this
  // one.
  logSupportEvent(QStringLiteral("support bundle: wrote ") + result.path);
  return result;
}

QCoro::Task<BundleWriteResult> saveSupportBundle(SupportBundleSources sources, QString folder) {
  const SupportBundle bundle = co_await collectSupportBundle(std::move(sources));
  // Runs without suspending, so the thread that resumes here is busy until the archive is on disk.
  co_return writeSupportBundle(bundle, folder);
}

}  // namespace talvex
