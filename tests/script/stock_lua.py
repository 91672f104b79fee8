"""What the scripts that judge vmtool by the stock interpreter or compiler
(lua5.2, luac5.2) share: finding the stock program and the sources."""
import os
import shutil


def find_or_skip(program):
    """The path of the stock program, or None after saying the run is
    skipped (the caller then exits with 77)."""
    path = shutil.which(program)
    if path is None:
        print("%s is not installed: skipped" % program)
    return path


def lua_sources(paths):
    """The .lua files of every folder in paths (each folder's sorted), and
    every other path as it is."""
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, n) for n in os.listdir(p) if n.endswith(".lua"))
        else:
            files.append(p)
    return files
