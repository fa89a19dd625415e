#pragma once

// Chooses an entry of a dropdown the way an operator does: open the list, click the row, list closes.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include "components/dropdown.h"

namespace talvex::test {

inline void chooseFromList(Dropdown* dropdown, const QString& label) {
  dropdown->showPopup();
  QAbstractItemView* view = dropdown->view();
  // The plain list view, which takes the style sheet's item rules, not the combo box's own.
  EXPECT_STREQ(view->metaObject()->className(), "QListView");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  const int row = dropdown->findText(label);
  ASSERT_GE(row, 0) << label.toStdString();
  const QModelIndex index = view->model()->index(row, 0);
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  QTRY_VERIFY(!view->isVisible());
}

// Notches of the mouse wheel over the middle of `widget`, delivered like the system's own (ignored, they go
// up to the parents). Negative `notches` roll down, towards the end of a page.
inline void rollWheel(QWidget* widget, int notches) {
  const QPointF local = QRectF(widget->rect()).center();
  QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);  // only the system's own wheel events travel up to the parents
  QApplication::sendEvent(widget, &wheel);
}

}  // namespace talvex::test
