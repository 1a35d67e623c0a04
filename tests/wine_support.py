"""What the Linux-side tests of the Windows build share: their three arguments, and the skip
where there is no Wine to run the program under."""
import os
import shutil
import sys


def arguments_or_skip():
    """The absolute paths of the three arguments (the program or build folder, the source folder
    and the Wine prefix); exits 77 (skipped) where neither wine nor wine64 is installed."""
    first, source, prefix = (os.path.abspath(a) for a in sys.argv[1:4])
    # The wine64 package alone installs its loader only as /usr/lib/wine/wine64, off the PATH.
    if not (shutil.which("wine") or shutil.which("wine64") or shutil.which("/usr/lib/wine/wine64")):
        print("neither wine nor wine64 is installed: skipped")
        sys.exit(77)
    return first, source, prefix
