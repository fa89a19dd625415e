#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace talvex {

// Window geometry the application asks for at every start.
inline constexpr int kWindowWidth = 1180;
inline constexpr int kWindowHeight = 760;
inline constexpr int kWindowMinimumWidth = 980;
inline constexpr int kWindowMinimumHeight = 650;
inline const QString kWindowTitle = QStringLiteral("TALVEX Terminal Bridge Manager");

// Brings the top-level window from whatever state it came up in to a normal, centred 1180 x 760 window
// with its minimum size, title and taskbar button, then shows and focuses it. Each step is one awaited
// window_manager call. Throws PluginError at the first failing call.
QCoro::Task<void> prepareWindow();

// Prints the one console line for a plug-in that failed at start-up.
void reportPluginFailure(const QString& plugin, const QString& error);

}  // namespace talvex
