#include "window/NamedComboBox.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace Skribol {
namespace {

class NamedComboBoxAccessible : public QAccessibleWidget {
  public:
    explicit NamedComboBoxAccessible(NamedComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        const auto* box = static_cast<const NamedComboBox*>(widget());
        if (kind == QAccessible::Name) return box->accessibleName();
        if (kind == QAccessible::Value) return box->currentText();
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
