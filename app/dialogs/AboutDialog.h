#pragma once
// CAboutDialog: the program's name, version and release line. Three taps on its picture offer
// to write the settings log (lumenfeedLog.txt in the install folder), which lists the current
// value of nearly every setting for support.

#include "app/dialogs/DialogFrame.h"
#include "platform/ui/GdiOwners.h"

#include <string>

inline constexpr UINT AboutPictureId = 1018;
inline constexpr UINT AboutReleaseLabelId = 1060;

class CAboutDialog final : public CFramedDialog {
public:
    CAboutDialog();
    ~CAboutDialog() override;

    BOOL OnInitDialog() override;

    // Counts a tap on the picture; every third asks whether to write the log.
    void WriteSettingsLogfile();

    int m_iconTaps = 0;

protected:
    BOOL OnControlCommand(UINT id, UINT code) override;
    void OnClosing() override;

private:
    OwnedBitmap m_picture;
};

// The settings log's text: sections and value lines, CR LF between lines, none at the end.
std::u16string SettingsLogText();
// The log's path: the install folder + "/lumenfeedLog.txt".
std::u16string SettingsLogPath();
