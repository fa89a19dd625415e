// The floor for start-up and memory: a plain Qt Widgets window of the manager's size, nothing in it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare window"));
  window.resize(1180, 760);
  window.show();
  return QApplication::exec();
}
