#pragma once
// The D-pad hot keys given up for a scope. A modal dialog, message box or popup menu needs the
// arrow and return keys itself, so whoever opens one holds a DPadKeysReleased around it and
// the owner of the keys (the main view) takes them back when the scope ends.

#include <utility>

class DPadKeyOwner {
public:
    virtual ~DPadKeyOwner() = default;
    virtual void RegisterDPadKeys() = 0;
    virtual void UnregisterDPadKeys() = 0;
};

class DPadKeysReleased final {
public:
    explicit DPadKeysReleased(DPadKeyOwner& owner) : m_owner(owner) { m_owner.UnregisterDPadKeys(); }
    ~DPadKeysReleased()
    {
        if (m_takeBack)
            m_owner.RegisterDPadKeys();
    }
    DPadKeysReleased(const DPadKeysReleased&) = delete;
    DPadKeysReleased& operator=(const DPadKeysReleased&) = delete;

    // The keys stay given up after the scope: the program goes on without its main window.
    void KeepReleased() { m_takeBack = false; }

private:
    DPadKeyOwner& m_owner;
    bool m_takeBack = true;
};

// Runs one modal step with the keys given up and returns its result; the keys are back
// before the caller acts on it.
template <typename Step>
auto WithDPadKeysReleased(DPadKeyOwner& owner, Step&& step)
{
    DPadKeysReleased released(owner);
    return std::forward<Step>(step)();
}
