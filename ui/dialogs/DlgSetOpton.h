#pragma once
// The Options dialog: the default save path (the destination folder of the next start) and the
// priority of the encoder process during a conversion. It also builds the hidden list of file
// associations, which nothing shows or reads.
#include <QDialog>
#include <QString>

struct DialogUnits;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class CDlgSetOpton : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 140,
        IDC_SAVE_PATH = 1027,
        IDC_SELECT = 1028,
        IDC_REAL_TIME = 1029,
        IDC_HIGH = 1030,
        IDC_NORMAL = 1031,
        IDC_IDLE = 1032,
        IDC_OK = 1067,
        IDC_CHECK_ALL = 1068,
        IDC_PRIORITY_GROUP = 1158,
        IDC_PATH_LABEL = 1174,
        IDC_ASSOC_GROUP = 1200,
        IDC_ASSOC_LIST = 1202,
        IDC_CLEAR_ALL = 1203,
        IDCANCEL = 2,
    };
    // The patterns offered in the association list (the supported files).
    static const char kAssociationPatterns[];

    explicit CDlgSetOpton(QWidget* parent = nullptr);
    ~CDlgSetOpton() override;

    // The control of an id (see the enum), null for an unknown one.
    QWidget* GetDlgItem(int id) const;
    // The radio button of a level 0..3, null for any other level.
    QRadioButton* RadioOfLevel(int level) const;

    // Rows of the hidden list: one per ";"-piece of patterns, checked when the piece's extension
    // (from its first ".") occurs anywhere in oldList.
    void FillAssociationList(const QString& patterns, const QString& oldList);
    void ApplyTexts();

    // Handlers (public so that the tests can drive them the way the controls do).
    void OnSelect();
    void OnOkButton();
    // Creates the edit's folder and stores it as the save path at once; "@12" and back into
    // the edit when it cannot be created. False then.
    bool OnSavePathKillFocus();
    void OnCheckAll();
    void OnClearAll();

    QListWidget* m_AssocList = nullptr;
    QLineEdit* m_SavePathEdit = nullptr;
    QString m_strSavePath;
    int m_nLevel = -1;

public slots:
    // Cancel, Esc and the close box: the save path the dialog found is put back.
    void reject() override;

protected:
    virtual bool OnInitDialog();
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOut(const DialogUnits& du, QWidget* label, QWidget* select, QGroupBox* priority);

    QButtonGroup* m_LevelGroup = nullptr;
    QPushButton* m_BtnOk = nullptr;
    QPushButton* m_BtnCancel = nullptr;
    QString m_strOpenedSavePath;
    bool m_bInitDone = false;
    bool m_bInKillFocus = false;
};
