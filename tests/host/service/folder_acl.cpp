// The manager's folder-security judgement on Windows' own security descriptors, for the release tests:
//   folder_acl judge SDDL     prints who besides administrators may change such a folder ("nobody" or the group)
//   folder_acl set FOLDER SDDL  gives the folder that access list (protected); exit code 1 when refused
//   folder_acl read FOLDER    prints the folder's entries ("A|D SID MASK [IO]", one a line), then the judgement
#include <QCoreApplication>
#include <QTextStream>

#include "services/settings/folder_security.h"

namespace {

void printJudgement(QTextStream& out, const talvex::FolderAccess& access) {
  out << "writer: " << talvex::nonAdministratorWriter(access).value_or(QStringLiteral("nobody")) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  QTextStream out(stdout);
  const QString command = args.value(1);
  if (command == QLatin1String("judge") && args.size() == 3) {
    printJudgement(out, talvex::folderAccessFromSddl(args[2]));
    return 0;
  }
  if (command == QLatin1String("set") && args.size() == 4)
    return talvex::setFolderAccessFromSddl(args[2], args[3]) ? 0 : 1;
  if (command == QLatin1String("read") && args.size() == 3) {
    const talvex::FolderAccess access = talvex::readFolderAccess(args[2]);
    if (!access.readable) out << "unreadable\n";
    if (access.nullDacl) out << "no access list\n";
    for (const talvex::AccessEntry& entry : access.entries) {
      out << (entry.allow ? "A " : "D ") << entry.sid << ' ' << Qt::hex << Qt::showbase << entry.mask << Qt::dec
          << Qt::noshowbase << (entry.inheritOnly ? " IO" : "") << '\n';
    }
    printJudgement(out, access);
    return 0;
  }
  QTextStream(stderr) << "usage: folder_acl judge SDDL | set FOLDER SDDL | read FOLDER\n";
  return 2;
}
