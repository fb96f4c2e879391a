#pragma once
// What the owner-drawn control tests share: the window test fixture with the shared fonts,
// a parent window that records every WM_NOTIFY as a script of (code, idFrom) and answers
// with scripted replies, and pictures saved for a person to look at.

#include "controls/ScreenMetrics.h"
#include "platform/ui/Controls.h"
#include "tests/platform/ui/UiTestSupport.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

struct Note {
    int code = 0;
    std::uintptr_t id = 0;
    bool operator==(const Note& other) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Note& note)
{
    return out << "{" << note.code << ", " << note.id << "}";
}
using Script = std::vector<Note>;

class ControlTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        VgaScreen = 0;
        ScreenDpiX = 0;
        GdiSetScreenDpi(96, 96);
        InitScreenDpi();
        CreateFonts();
        m_parent = m_windows.Create(WS_VISIBLE, 0, 240, 320);
        m_windows.On(WM_NOTIFY, [this](HWND, WPARAM, LPARAM lParam) -> LRESULT {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            m_script.push_back(Note { header->code, header->idFrom });
            if (m_onNotify)
                m_onNotify(lParam);
            if (m_reply)
                return m_reply(*header);
            auto reply = m_replies.find(header->code);
            return reply == m_replies.end() ? 0 : reply->second;
        });
    }
    void TearDown() override
    {
        DestroyWindow(m_parent);
        DeleteFonts();
        VgaScreen = 0;
        ScreenDpiX = 0;
        ScreenDpiY = 0;
    }

    // Saves what the window shows when LUMENFEED_CONTROL_PICTURES names a folder.
    static void SavePicture(HWND window, const std::string& name)
    {
        const char* folder = std::getenv("LUMENFEED_CONTROL_PICTURES");
        if (!folder || !*folder)
            return;
        const std::string path = std::string(folder) + "/" + name + ".png";
        SaveWindowImage(window, std::u16string(path.begin(), path.end()));
    }

    RecordingWindows m_windows { u"ControlTestParent" };
    HWND m_parent = 0;
    Script m_script;
    std::map<int, LRESULT> m_replies;                 // reply by code; 0 otherwise
    std::function<void(LPARAM)> m_onNotify;           // runs inside the parent's handler
    std::function<LRESULT(const NMHDR&)> m_reply;     // replaces m_replies when set
};
