#pragma once
// Dialog data exchange: each DDX_ call moves one member to its control or back; each DDV_
// call validates the value just taken. The first failure shows one message, puts the focus
// on the control and stops the exchange.

#include <cstdint>
#include <string>

#include "platform/gui/gui_types.h"

class CDialog;

class CDataExchange {
public:
    CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    // Shows the message, focuses the last control and marks the exchange failed.
    void Fail(const std::string& message);
    bool Failed() const { return failed_; }
    bool Active() const { return !failed_; }
    void PrepareCtrl(UINT id) { lastControl_ = id; }

    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;

private:
    UINT lastControl_ = 0;
    bool failed_ = false;
};

void DDX_Text(CDataExchange* dx, UINT id, std::string& value);
void DDX_Text(CDataExchange* dx, UINT id, int& value);
void DDX_Text(CDataExchange* dx, UINT id, unsigned& value);
// A number with a fraction, shown with up to six significant digits.
void DDX_Text(CDataExchange* dx, UINT id, float& value);
void DDX_Check(CDataExchange* dx, UINT id, int& value);
void DDX_Radio(CDataExchange* dx, UINT firstId, int& value);
void DDX_CBIndex(CDataExchange* dx, UINT id, int& value);
void DDX_CBString(CDataExchange* dx, UINT id, std::string& value);
void DDX_LBIndex(CDataExchange* dx, UINT id, int& value);

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);
void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned minimum, unsigned maximum);
void DDV_MinMaxFloat(CDataExchange* dx, float value, float minimum, float maximum);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count);
