#include "platform/ui/StartHandOver.h"

#include "platform/core/Messages.h"
#include "platform/core/NamedMutex.h"
#include "platform/ui/Windows.h"

CStartHandOver::CStartHandOver(std::u16string_view mutexName, DWORD waitMilliseconds)
    : m_mutexName(mutexName)
    , m_waitMilliseconds(waitMilliseconds)
{
}

bool CStartHandOver::HandOver(const std::u16string& className, const std::u16string& title, HandOverMessage message)
{
    if (!m_mutex) {
        m_mutex = CreateMutex(m_mutexName);
        if (m_mutex) {
            const DWORD waited = WaitForSingleObject(m_mutex, m_waitMilliseconds);
            m_owned = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
        }
    }
    const HWND running = FindWindow(className, title);
    // Its process answers for it, or it is no owner.
    if (!running || !IsWindow(running))
        return false;
    Release();
    // A busy owner may not answer these within the patience; it is still the owner.
    SetForegroundWindow(running);
    if (message.message != 0)
        SendMessage(running, message.message, message.wParam, message.lParam);
    return true;
}

void CStartHandOver::Release()
{
    if (!m_mutex)
        return;
    if (m_owned)
        ReleaseMutex(m_mutex);
    CloseHandle(m_mutex);
    m_mutex = nullptr;
    m_owned = false;
}
