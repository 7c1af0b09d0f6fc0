#pragma once
// The main window's part that binds the preview library and gives the player its surface:
// which library, binding it once on first use, ending the player before the surface goes,
// and the surface's native window that the player draws into.
#include <QString>

class CKesraSoftwareDlg;

class PreviewPart {
public:
    // The window is only kept here: its controls are made after this part.
    explicit PreviewPart(CKesraSoftwareDlg& dlg) : m_Dlg(dlg) {}

    // Naming another library ends the binding of the old one.
    void SetLibrary(const QString& libraryPath);
    // Binds the library and readies the surface, once; true when the player is there.
    bool Ensure();
    bool IsLoadTried() const { return m_bLoadTried; }
    // Ends the player while the surface still shows.
    void Close();
    // The surface moved or resized (only while playing or paused).
    void Resize();
    // The X11 window id of the surface; 0 on a platform without X11 windows.
    qint64 WindowId();

private:
    CKesraSoftwareDlg& m_Dlg;
    QString m_strLibrary;
    bool m_bLoadTried = false;
};
