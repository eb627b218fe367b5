#include "HostNames.h"

namespace {
// Per thread: a scope belongs to the thread that makes the host calls.
thread_local CHostNameCache* t_current = nullptr;
}  // namespace

bool CHostNameCache::Keyable(REFIID iid) { return !IsEqualIID(iid, IID_IDispatch) && !IsEqualIID(iid, IID_NULL); }

bool CHostNameCache::Find(REFIID iid, const wchar_t* name, DISPID* id) const {
    if (!name) return false;
    auto found = m_ids.find(KeyView{&iid, std::wstring_view(name)});
    if (found == m_ids.end()) return false;
    *id = found->second;
    return true;
}

void CHostNameCache::Remember(REFIID iid, const wchar_t* name, DISPID id) {
    if (!name || !Keyable(iid)) return;
    m_ids[Key{iid, name}] = id;
}

CHostNameScope::CHostNameScope(CHostNameCache& cache) : m_previous(t_current) { t_current = &cache; }

CHostNameScope::~CHostNameScope() { t_current = m_previous; }

CHostNameCache* CHostNameScope::Current() { return t_current; }
