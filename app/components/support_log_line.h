#pragma once

class QLabel;
class QWidget;

namespace talvex {

// "Support log folder: <folder>", for under the diagnostic report (never inside it); nullptr when this
// process keeps no support log.
QLabel* makeSupportLogLine(QWidget* parent);

}  // namespace talvex
