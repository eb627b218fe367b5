/*
 * Formats the exception's message once, into a fixed member buffer, so what() allocates nothing.
 */
#include "HostError.h"

#include <cstdio>
#include <utility>

CHostError::CHostError(HRESULT result, const IID& iid, std::wstring member)
    : m_result(result), m_iid(iid), m_member(std::move(member)) {
    std::snprintf(m_text, sizeof m_text, "host call failed: 0x%08lX", static_cast<unsigned long>(result));
}
