#include "shell/main_shell.h"

namespace talvex {

// Placeholder until the shell lands: an empty page background.
MainShell::MainShell(Inputs inputs, QWidget* parent) : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("mainShell"));
}

MainShell::~MainShell() = default;

void MainShell::setInputs(Inputs inputs) { inputs_ = std::move(inputs); }

}  // namespace talvex
