// HostNames.h - the numbers of the host's member names, resolved once per
// command.
//
// A dual interface gives each of its members one dispatch number, the same
// for every object that answers the interface. A command makes the same
// calls on the same interfaces for every sheet of a workbook; while a
// CHostNameScope is open, the host-call layer keeps the number the first
// GetIDsOfNames gave, keyed by the interface the object was asked for and
// the name, and asks the host no more for that pair. An object seen through
// plain IDispatch has no interface to key by (two such objects may be of
// different kinds): its names are always asked. A failed look-up is not
// kept. Without an open scope every call asks the host, name by name.
#ifndef ZVR_HOST_HOSTNAMES_H
#define ZVR_HOST_HOSTNAMES_H

#include <windows.h>
#include <oaidl.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>

// The numbers resolved during one command. Owned by whatever lives as long
// as the command; cleared when it ends.
class CHostNameCache {
public:
    CHostNameCache() = default;
    CHostNameCache(const CHostNameCache&) = delete;
    CHostNameCache& operator=(const CHostNameCache&) = delete;

    // True, with *id, when name was resolved for iid.
    bool Find(REFIID iid, const wchar_t* name, DISPID* id) const;
    void Remember(REFIID iid, const wchar_t* name, DISPID id);
    void Clear() { m_ids.clear(); }
    size_t Size() const { return m_ids.size(); }
    // Whether an object asked for iid may have its names kept: not plain
    // IDispatch (nor no interface at all).
    static bool Keyable(REFIID iid);

private:
    struct Key {
        IID iid;
        std::wstring name;
    };
    struct KeyView {
        const IID* iid;
        std::wstring_view name;
    };
    struct Less {
        using is_transparent = void;
        static int Compare(const IID& a, std::wstring_view an, const IID& b, std::wstring_view bn) {
            int byIid = std::memcmp(&a, &b, sizeof(IID));
            return byIid != 0 ? byIid : an.compare(bn);
        }
        bool operator()(const Key& a, const Key& b) const { return Compare(a.iid, a.name, b.iid, b.name) < 0; }
        bool operator()(const Key& a, const KeyView& b) const { return Compare(a.iid, a.name, *b.iid, b.name) < 0; }
        bool operator()(const KeyView& a, const Key& b) const { return Compare(*a.iid, a.name, b.iid, b.name) < 0; }
    };
    std::map<Key, DISPID, Less> m_ids;
};

// While it lives, the host calls resolve their names through cache (they
// are all made on the host's user-interface thread). Scopes nest: the innermost open one is used, and closing it brings
// back the one around it.
class CHostNameScope {
public:
    explicit CHostNameScope(CHostNameCache& cache);
    ~CHostNameScope();
    CHostNameScope(const CHostNameScope&) = delete;
    CHostNameScope& operator=(const CHostNameScope&) = delete;

    // The cache of the innermost open scope, or null.
    static CHostNameCache* Current();

private:
    CHostNameCache* m_previous;
};

#endif  // ZVR_HOST_HOSTNAMES_H
