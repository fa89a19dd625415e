#pragma once

#include <QWidget>
#include <functional>

namespace talvex {

// The one full screen: owns the settings, the client, both statuses and the periodic refresh.
class MainShell : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    std::function<void()> onToggleTheme;
    bool isDark = false;
  };

  explicit MainShell(Inputs inputs, QWidget* parent = nullptr);
  ~MainShell() override;
  void setInputs(Inputs inputs);

 private:
  Inputs inputs_;
};

}  // namespace talvex
