#pragma once

// Chooses an entry of a dropdown the way an operator does: open the list, click the row, list closes.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>

#include "components/dropdown.h"

namespace talvex::test {

inline void chooseFromList(Dropdown* dropdown, const QString& label) {
  dropdown->showPopup();
  QAbstractItemView* view = dropdown->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  const int row = dropdown->findText(label);
  ASSERT_GE(row, 0) << label.toStdString();
  const QModelIndex index = view->model()->index(row, 0);
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  QTRY_VERIFY(!view->isVisible());
}

}  // namespace talvex::test
