// What the host tells the UI engine: where the engine's data and the application library lie, and the
// application's entry arguments. The window keeps its own copy.
#pragma once

#include <array>
#include <string>
#include <vector>

// Name of the engine's asset folder inside the data folder.
inline constexpr wchar_t kEngineAssetFolder[] = L"engine_assets";

struct EngineProject {
  // Paths are relative; the engine resolves them against the folder of the running executable.
  explicit EngineProject(const std::wstring& dataFolder)
      : assetsPath(dataFolder + L"\\" + kEngineAssetFolder),
        icuDataPath(dataFolder + L"\\icudtl.dat"),
        applicationLibraryPath(dataFolder + L"\\app.so") {}

  std::wstring assetsPath;
  std::wstring icuDataPath;
  std::wstring applicationLibraryPath;
  std::string entrypoint;                        // empty: the application's default entry
  std::vector<std::string> entrypointArguments;  // UTF-8, without the program's name
  std::array<int, 4> options{};                  // engine defaults
};
