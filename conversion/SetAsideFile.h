// SetAsideFile.h - replacing a PDF without losing the old one: the proof
// that a path can be written, which changes nothing that is there, and the
// old file moved out of the way of the conversion and settled afterwards
// (deleted once the new one is there, given back otherwise).
#ifndef ZVR_CONVERSION_SETASIDEFILE_H
#define ZVR_CONVERSION_SETASIDEFILE_H

#include <string>

// Whether path can be written, proved without changing what is there: an
// existing file is opened for writing, unshared and not truncated, and
// closed again; a missing one is created and deleted again. False for a
// folder, a file that another program holds open, one without write access
// or a path that cannot be created.
bool ProveWritable(const std::wstring& path);

// The file a conversion is about to replace, moved aside for as long as the
// conversion runs. Whatever ends the run - a failure reported, a host error
// thrown, the object simply going out of scope - the old file is back under
// its name unless Finish(true) found the new one in its place.
class CSetAsideFile {
public:
    CSetAsideFile() = default;
    // Settles as a failure when Finish was not called.
    ~CSetAsideFile();
    CSetAsideFile(const CSetAsideFile&) = delete;
    CSetAsideFile& operator=(const CSetAsideFile&) = delete;

    // Moves the file at path, when there is one, to a name of its own in the
    // same folder: "<name>.replacing-N", N from 1 up, the first name no file
    // has (a rename, never a copy); "~replacing-N" when that would make the
    // path longer than 259 units. True when nothing was there or the file
    // was moved; false, with nothing changed, when it could not be moved.
    // Settles what an earlier call set aside first.
    bool SetAside(const std::wstring& path);

    // The conversion is over. When it says it converted and the new file is
    // at the path, the old one is deleted and the result is true. Otherwise
    // the old file is moved back, replacing whatever the conversion left at
    // the path; when there was none, a file the conversion left is deleted,
    // so the folder holds what it held before; the result is false.
    bool Finish(bool converted);

    // Where the old file is now; empty when nothing is set aside.
    const std::wstring& AsidePath() const { return m_aside; }

private:
    std::wstring m_path;    // the conversion's output; empty: nothing to settle
    std::wstring m_aside;   // the old file's name meanwhile; empty: there was none
};

#endif  // ZVR_CONVERSION_SETASIDEFILE_H
