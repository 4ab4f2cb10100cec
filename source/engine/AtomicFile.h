#pragma once

#include <juce_core/juce_core.h>

namespace brevora
{
// Writes the bytes to a temporary sibling of `target` and renames it into
// place, so that a failure never leaves a truncated file and never destroys the
// previous one. True when the file is in place.
inline bool writeFileAtomically (const void* data, size_t size, const juce::File& target)
{
    if (!target.getParentDirectory().isDirectory() || target.isDirectory())
        return false;

    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (!out.openedOk())
            return false;
        out.write (data, size);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // A short write (a full disk, a size limit) is not always reported as an
    // error; the file's size tells.
    if (temp.getFile().getSize() != (juce::int64) size)
        return false;
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace brevora
