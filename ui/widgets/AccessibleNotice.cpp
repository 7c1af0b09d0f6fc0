#include "ui/widgets/AccessibleNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface* NoticeFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("AccessibleNotice") || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
}

} // namespace

AccessibleNotice::AccessibleNotice(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(NoticeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("AccessibleNotice"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    hide();
}

void AccessibleNotice::Tell(const QString& text, const QString& detail) {
    setAccessibleName(text);
    setAccessibleDescription(detail);
    // A screen reader speaks a notification as it comes to show.
    hide();
    show();
}
