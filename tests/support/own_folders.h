// Per-user folders of the test process's own: TMPDIR and XDG_RUNTIME_DIR point into a fresh folder for as long
// as the process runs, so the runtime folders, single-instance sockets and temporary files its tests (and the
// programs they start) make never meet another run's on the same machine.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace talvex::test {

class OwnFolders {
 public:
  OwnFolders() {
    const char* parent = std::getenv("TMPDIR");
    std::string pattern = std::string(parent && *parent ? parent : "/tmp") + "/talvex-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;  // the caller's folders, as before
    base_ = pattern;
    const std::filesystem::path tmp = base_ / "tmp";
    const std::filesystem::path run = base_ / "run";
    // The temporary folder as open as /tmp (tests that drop root's rights still use theirs); the runtime folder
    // the owner's alone, as a session's is.
    if (::chmod(base_.c_str(), 0755) != 0 || ::mkdir(tmp.c_str(), 0700) != 0 || ::chmod(tmp.c_str(), 01777) != 0 ||
        ::mkdir(run.c_str(), 0700) != 0) {
      return;
    }
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  }
  ~OwnFolders() {
    std::error_code ignored;
    if (!base_.empty()) std::filesystem::remove_all(base_, ignored);
  }
  OwnFolders(const OwnFolders&) = delete;
  OwnFolders& operator=(const OwnFolders&) = delete;

 private:
  std::filesystem::path base_;
};

}  // namespace talvex::test
