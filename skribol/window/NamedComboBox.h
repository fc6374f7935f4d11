#pragma once

#include <QComboBox>

namespace Skribol {

// A drop-down list that a screen reader announces by its accessible name, with the picked entry as its
// value. Qt on Linux announces a drop-down list by its current entry, which says nothing of what it sets.
class NamedComboBox : public QComboBox {
    Q_OBJECT

  public:
    explicit NamedComboBox(QWidget* parent = nullptr);
};

}  // namespace Skribol
