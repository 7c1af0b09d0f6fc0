#pragma once
// The file-property dialog: what the encoder's probe says about one task's source, as plain
// text. It probes the source again each time it opens (on a thread of its own, so the window
// stays responsive) and attaches the fresh result to the task. Its player controls (start
// second, Play) are built but stay hidden.
#include "app/Globals.h"
#include "engine/MediaProbe.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
struct MediaInfoRecord;
struct TaskRecord;

class CDlgFileProperty : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 142,
        IDC_PLAY = 1037,
        IDC_INFO = 1053,
        IDC_START_SLIDER = 1055,
        IDC_START_EDIT = 1056,
        IDC_START_LABEL = 1111,
        IDCANCEL = 2,
    };
    // The player program in the program folder.
    static constexpr char kPlayerName[] = "Vuvudazezeda";

    explicit CDlgFileProperty(QWidget* parent = nullptr);
    // Ends a probe still running (its encoder is killed) and waits for its thread.
    ~CDlgFileProperty() override;

    // The information text of a task and its media record (null: file lines only), with its
    // CR LF line ends, exactly as the dialog has always built it.
    static QString BuildInfoText(const TaskRecord& task, const MediaInfoRecord* info);

    // The player's arguments: "-ss", the start second and the source when the start slider is
    // shown and not at 0, else the source alone. The source is always an absolute path.
    QStringList PlayerArguments() const;
    // Absolute path of the player program.
    static QString PlayerProgram();

    // The text shown in the information box (line feeds only).
    QString InfoText() const;
    // True while the probe of this opening has not ended.
    bool IsProbing() const { return m_bProbing; }

    QWidget* GetDlgItem(int id) const;

    QString m_strFilePath;
    QSlider* m_StartSlider = nullptr;
    QLineEdit* m_StartEdit = nullptr;
    QPlainTextEdit* m_InfoEdit = nullptr;
    TaskId m_nTaskId = 0; // set before the dialog is shown
    QHBoxLayout* m_pButtonRow = nullptr; // the Close row

signals:
    // The task got the fresh probe result (the main window refreshes its row).
    void TaskProbed(TaskId id);

public slots:
    void OnPlay();
    void OnChangeStartEdit();
    void OnHScroll();

protected:
    virtual bool OnInitDialog();
    void showEvent(QShowEvent* event) override;

private:
    void StartProbe(const QString& path);
    void OnProbeDone(const QString& path, std::shared_ptr<MediaInfoRecord> info);
    void ShowInfo(const QString& text);

    QPushButton* m_BtnClose = nullptr;
    QPushButton* m_BtnPlay = nullptr;
    std::thread m_ProbeThread;
    ProbeCancel m_ProbeCancel;
    bool m_bProbing = false;
    bool m_bInitDone = false;
    bool m_bSyncingStart = false;
};
