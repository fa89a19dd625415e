#pragma once

// The engine's own records behind the opaque handles of talvex_engine.h.

#include <QApplication>
#include <QLibrary>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine_view.h"
#include "talvex_engine.h"

struct TalvexPluginRegistrar_ {
  TalvexEngine_* engine = nullptr;
  std::string name;
};

struct TalvexView_ {
  TalvexViewController_* controller = nullptr;
};

struct TalvexEngine_ {
  // QApplication keeps references to argc and argv for its whole life.
  int qtArgc = 0;
  std::vector<std::string> qtArgStorage;
  std::vector<char*> qtArgv;
  std::unique_ptr<QApplication> ownApplication;

  QString assetsDir;
  QString icuDataPath;
  QString appLibraryPath;
  // Never unloaded: the application's statics and meta-types must outlive every object it made.
  QLibrary* appLibrary = nullptr;
  TalvexAppEntryFn entry = nullptr;
  bool entryScheduled = false;

  std::vector<std::string> entryArgStorage;
  std::vector<const char*> entryArgv;
  std::string assetsDirUtf8;
  TalvexAppContext context{};

  struct Interface {
    TalvexMethodHandler handler = nullptr;
    void* data = nullptr;
  };
  std::map<std::string, Interface> interfaces;
  std::map<std::string, std::unique_ptr<TalvexPluginRegistrar_>> registrars;

  struct Delegate {
    TalvexWindowProcDelegate fn = nullptr;
    void* data = nullptr;
  };
  std::vector<Delegate> windowProcDelegates;

  TalvexViewController_* controller = nullptr;
  QPointer<talvex::engine::EngineView> view;

  TalvexVoidCallback nextFrameCallback = nullptr;
  void* nextFrameData = nullptr;
};

struct TalvexViewController_ {
  TalvexEngine_* engine = nullptr;  // owned
  TalvexView_ viewHandle;
};
