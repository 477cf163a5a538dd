#include "platform/gui/ddx.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/dialog.h"
#include "platform/gui/message_box.h"

void CDataExchange::Fail(const std::string& message) {
    if (failed_) return;
    failed_ = true;
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    if (lastControl_ && m_pDlgWnd) m_pDlgWnd->GotoDlgCtrl(lastControl_);
}

namespace {

// A whole number with optional blanks around it; nothing else.
bool ParseWhole(const std::string& text, long long* out) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (*begin == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    *out = value;
    return true;
}

}  // namespace

void DDX_Text(CDataExchange* dx, UINT id, std::string& value) {
    if (!dx->Active()) return;
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) value = dx->m_pDlgWnd->GetDlgItemText(id);
    else dx->m_pDlgWnd->SetDlgItemText(id, value);
}

namespace {

// A whole number in [low, high] into an int-like member, or the message.
template <typename T>
void ExchangeNumber(CDataExchange* dx, UINT id, T& value, long long low, long long high, const char* message) {
    if (!dx->Active()) return;
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, std::to_string(value));
        return;
    }
    long long parsed = 0;
    if (!ParseWhole(dx->m_pDlgWnd->GetDlgItemText(id), &parsed) || parsed < low || parsed > high) {
        dx->Fail(message);
        return;
    }
    value = static_cast<T>(parsed);
}

}  // namespace

void DDX_Text(CDataExchange* dx, UINT id, int& value) {
    ExchangeNumber(dx, id, value, INT_MIN, INT_MAX, "Please enter an integer.");
}

void DDX_Text(CDataExchange* dx, UINT id, unsigned& value) {
    ExchangeNumber(dx, id, value, 0, UINT_MAX, "Please enter a positive integer.");
}

namespace {

// A finite number with optional blanks around it; nothing else.
bool ParseFloat(const std::string& text, float* out) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (*begin == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(value)) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    *out = value;
    return true;
}

std::string FloatText(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(value));
    return buffer;
}

}  // namespace

void DDX_Text(CDataExchange* dx, UINT id, float& value) {
    if (!dx->Active()) return;
    dx->PrepareCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        dx->m_pDlgWnd->SetDlgItemText(id, FloatText(value));
        return;
    }
    float parsed = 0;
    if (!ParseFloat(dx->m_pDlgWnd->GetDlgItemText(id), &parsed)) {
        dx->Fail("Please enter a number.");
        return;
    }
    value = parsed;
}

void DDX_Check(CDataExchange* dx, UINT id, int& value) {
    if (!dx->Active()) return;
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) value = static_cast<int>(dx->m_pDlgWnd->IsDlgButtonChecked(id));
    else dx->m_pDlgWnd->CheckDlgButton(id, value);
}

void DDX_Radio(CDataExchange* dx, UINT firstId, int& value) {
    if (!dx->Active()) return;
    dx->PrepareCtrl(firstId);
    if (dx->m_bSaveAndValidate) value = dx->m_pDlgWnd->GetCheckedRadio(firstId);
    else dx->m_pDlgWnd->SetCheckedRadio(firstId, value);
}

void DDX_CBIndex(CDataExchange* dx, UINT id, int& value) {
    if (!dx->Active()) return;
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) value = dx->m_pDlgWnd->GetCurSel(id);
    else dx->m_pDlgWnd->SetCurSel(id, value);
}

void DDX_LBIndex(CDataExchange* dx, UINT id, int& value) { DDX_CBIndex(dx, id, value); }

void DDX_CBString(CDataExchange* dx, UINT id, std::string& value) {
    if (!dx->Active()) return;
    dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        const int sel = dx->m_pDlgWnd->GetCurSel(id);
        value = sel >= 0 ? dx->m_pDlgWnd->GetItemString(id, sel) : std::string();
        return;
    }
    for (int i = 0; i < dx->m_pDlgWnd->GetItemCount(id); ++i)
        if (dx->m_pDlgWnd->GetItemString(id, i) == value) {
            dx->m_pDlgWnd->SetCurSel(id, i);
            return;
        }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum) {
    if (!dx->Active() || !dx->m_bSaveAndValidate) return;
    if (value < minimum || value > maximum)
        dx->Fail("Please enter an integer between " + std::to_string(minimum) + " and " + std::to_string(maximum) +
                 ".");
}

void DDV_MinMaxUInt(CDataExchange* dx, unsigned value, unsigned minimum, unsigned maximum) {
    if (!dx->Active() || !dx->m_bSaveAndValidate) return;
    if (value < minimum || value > maximum)
        dx->Fail("Please enter an integer between " + std::to_string(minimum) + " and " + std::to_string(maximum) +
                 ".");
}

void DDV_MinMaxFloat(CDataExchange* dx, float value, float minimum, float maximum) {
    if (!dx->Active() || !dx->m_bSaveAndValidate) return;
    if (value < minimum || value > maximum)
        dx->Fail("Please enter a number between " + FloatText(minimum) + " and " + FloatText(maximum) + ".");
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int count) {
    if (!dx->Active() || !dx->m_bSaveAndValidate) return;
    if (static_cast<int>(value.size()) > count)
        dx->Fail("Enter no more than " + std::to_string(count) + " characters.");
}
