#include "window/NamedComboBox.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace Skribol {
namespace {

class NamedComboBoxAccessible : public QAccessibleWidget {
  public:
    explicit NamedComboBoxAccessible(NamedComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        // The name is the widget's accessible name, as for any widget; the entry is the value.
        if (kind == QAccessible::Value) return static_cast<const NamedComboBox*>(widget())->currentText();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* MakeAccessible(const QString& key, QObject* object) {
    if (key != QLatin1String(NamedComboBox::staticMetaObject.className())) return nullptr;
    auto* box = qobject_cast<NamedComboBox*>(object);
    return box != nullptr ? new NamedComboBoxAccessible(box) : nullptr;
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent) {
    // Registered once per process, before any list of this kind is asked for.
    static const bool registered = [] {
        QAccessible::installFactory(MakeAccessible);
        return true;
    }();
    (void)registered;
}

}  // namespace Skribol
