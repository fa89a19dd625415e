#include "components/labelled_field.h"

#include <QVBoxLayout>

namespace talvex {

LabelledField::LabelledField(const QString& label, QWidget* control, QWidget* parent)
    : QWidget(parent), label_(new QLabel(label, this)), control_(control) {
  label_->setProperty("talvexRole", "fieldLabel");
  label_->setBuddy(control);
  if (control->accessibleName().isEmpty()) control->setAccessibleName(label);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(label_);
  layout->addWidget(control);
  layout->addStretch(1);  // fields side by side stay top-aligned when one is taller
}

}  // namespace talvex
