// errno -> DOS error code.
#include "platform/dos/dos_error.h"

#include <cerrno>

namespace kx {

// Sorts host errno values into DOS codes in a single switch, with several host causes sharing a
// code. Only ENOENT depends on the caller, through `missing`; an errno without a case of its own
// ends as DosGeneralFailure.
DosError DosErrorFromErrno(int err, DosError missing) {
    switch (err) {
        case 0:
            return DosOk;
        case ENOENT:
            return missing;
        // A symlink loop or an overlong name counts as a path that leads nowhere.
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return DosPathNotFound;
        // ENOTEMPTY is in this group, so removing a directory that still has entries reads as
        // access denied.
        case EACCES:
        case EPERM:
        case EISDIR:
        case ENOTEMPTY:
        case EBUSY:
        case ETXTBSY:
        case EINVAL:
            return DosAccessDenied;
        case EMFILE:
        case ENFILE:
            return DosTooManyOpenFiles;
        case EEXIST:
            return DosFileExists;
        case EROFS:
            return DosWriteProtected;
        case EXDEV:
            return DosNotSameDevice;
        case EBADF:
            return DosInvalidHandle;
        case ENOMEM:
            return DosInsufficientMemory;
        case ENOSPC:
        case EDQUOT:
            return DosWriteFault;  // writes report a short count instead, as DOS does
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return DosNotReady;
        case EAGAIN:
            return DosSharingViolation;
        default:
            return DosGeneralFailure;
    }
}

}  // namespace kx
