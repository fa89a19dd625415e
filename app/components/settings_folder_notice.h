#pragma once

#include <QLabel>

#include "services/settings/settings_folder_check.h"

namespace talvex {

// Under the diagnostic report: what is wrong with the settings folder's owner or rights and what to do, or
// nothing (nullptr) when it is protected or not there yet. Showing it also names the folder in the support log.
QLabel* makeSettingsFolderNotice(QWidget* parent);
QLabel* makeSettingsFolderNotice(const SettingsFolderState& state, QWidget* parent);

}  // namespace talvex
