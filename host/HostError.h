// HostError.h - the error a failing host call raises.
//
// Only the host-call layer (HostObject.h) throws it; every COM method of the
// add-in that reaches the host catches it (and anything else) before it
// returns to the host.
#ifndef ZVR_HOST_HOSTERROR_H
#define ZVR_HOST_HOSTERROR_H

#include <windows.h>

#include <exception>
#include <string>

class CHostError : public std::exception {
public:
    // result: the failure (E_POINTER for a null interface result); iid: the
    // interface the failing call went through, or the one that was asked for
    // when a QueryInterface failed; member: what was called ("" if none).
    CHostError(HRESULT result, const IID& iid, std::wstring member = std::wstring());

    HRESULT Result() const noexcept { return m_result; }
    const IID& Interface() const noexcept { return m_iid; }
    const std::wstring& Member() const noexcept { return m_member; }
    // "host call failed: 0x80004005" (ASCII).
    const char* what() const noexcept override { return m_text; }

private:
    HRESULT m_result;
    IID m_iid;
    std::wstring m_member;
    char m_text[48];
};

#endif  // ZVR_HOST_HOSTERROR_H
