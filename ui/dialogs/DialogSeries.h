#pragma once
// Dialogs that open one after another, one per selected row (Properties, Task Info). With more
// than one row each dialog says which row of how many it shows and offers a button that ends
// the series: that dialog closes as Esc closes it, and no further one opens. Closing the main
// window ends the series too (a single dialog as well); the window then closes once the
// dialog is gone.
#include <QAbstractNativeEventFilter>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>

class DialogSeries : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // owner: the main window; endKey: the language key of the button's text.
    DialogSeries(QWidget* owner, int count, const QString& endKey);
    ~DialogSeries() override;

    // Before the dialog of the index-th row (from 0) runs: its button row gets the position
    // and the end button (once per dialog; a dialog used again only gets the new position).
    void Prepare(QDialog* dialog, QBoxLayout* buttonRow, int index);
    // No further dialog is to open.
    bool IsEnded() const { return m_bEnded; }
    // Ends the series: the dialog open now is closed as Esc closes it.
    void End();
    // The owner was asked to close while the series ran (its close box, the window manager).
    bool OwnerCloseAsked() const { return m_bOwnerCloseAsked; }
    void AskOwnerClose();

    QLabel* PositionLabel() const { return m_pPosition; }
    QPushButton* EndButton() const { return m_pEnd; }

    // The window manager's request to close the owner arrives while a dialog blocks it, and
    // Qt drops such a request: it is caught here.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QWidget* m_pOwner;
    int m_nCount;
    QString m_strEndKey;
    QPointer<QDialog> m_pDialog;
    QPointer<QLabel> m_pPosition;
    QPointer<QPushButton> m_pEnd;
    bool m_bEnded = false;
    bool m_bOwnerCloseAsked = false;
    unsigned m_nProtocolsAtom = 0;
    unsigned m_nDeleteAtom = 0;
};
