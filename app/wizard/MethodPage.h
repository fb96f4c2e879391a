#pragma once
// CFeedWizardMethodPage: the Feed Wizard's first page, six ways to add or change feeds as
// radio buttons, each explained below them when chosen. Choosing the online listing fetches
// the listing before the page closes.

#include "app/dialogs/DialogFrame.h"

#include <array>
#include <string>

// The methods, in the order of their radio buttons.
enum FeedWizardMethod : int {
    MethodAddFeed = 0,
    MethodOnlineListing = 1,
    MethodWebSubscription = 2,
    MethodFileSubscription = 3,
    MethodReloadSubscription = 4,
    MethodFeedSearch = 5,
};
inline constexpr int FeedWizardMethodCount = 6;

inline constexpr UINT MethodPageFirstRadioId = 1023;
inline constexpr UINT MethodPageDescriptionId = 1024;
// The radio button of each method.
inline constexpr std::array<UINT, FeedWizardMethodCount> MethodPageRadioIds { 1023, 1030, 1031, 1032, 1033, 1034 };

class CFeedWizardMethodPage final : public CFramedDialog {
public:
    explicit CFeedWizardMethodPage(HWND parent);

    int m_method = MethodAddFeed;
    std::u16string m_description;

    BOOL OnInitDialog() override;

    static const std::u16string& MethodLabel(int method);
    static const std::u16string& MethodDescription(int method);

protected:
    BOOL ReadAndCheck() override;
    BOOL OnControlCommand(UINT id, UINT code) override;

private:
    void SelectMethod(int method);
    // Downloads and tests the online listing; FALSE (with the status shown) when unusable.
    BOOL FetchListing();
};
