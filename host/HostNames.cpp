#include "HostNames.h"

namespace {
// The object is apartment-threaded: every host call is made on the host's
// user-interface thread, so one process-wide pointer serves. (A thread_local
// here costs the first host call of the process its emulated-TLS set-up.)
CHostNameCache* g_currentNameCache = nullptr;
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

CHostNameScope::CHostNameScope(CHostNameCache& cache) : m_previous(g_currentNameCache) { g_currentNameCache = &cache; }

CHostNameScope::~CHostNameScope() { g_currentNameCache = m_previous; }

CHostNameCache* CHostNameScope::Current() { return g_currentNameCache; }
