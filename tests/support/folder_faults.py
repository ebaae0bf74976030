"""The ways a data set's folder can be wrong on the file system, one table for every host that
reads a folder (the command line, the Python module): each fault put in place of streets.csv in a
good folder, and the cause the refusal must give after "streets.csv: "."""

import os
import shutil
import socket
import tempfile

GOOD = {
    "first_names.csv": "name,sex,weight\nMaria,F,30\nJose,M,10\n",
    "last_names.csv": "name,weight\nGarcia,3\n\"Smith, Jr.\",1\n",
    "places.csv": "city,state,zip,area_code,weight\r\nSan Antonio,TX,78205,210,9\r\nNome,AK,99762,907,1\r\n",
    "streets.csv": "name,weight\nMain St,1\n",
}


def _missing(path):
    pass


def _unreadable(path):
    with open(path, "w") as f:
        f.write(GOOD["streets.csv"])
    os.chmod(path, 0)


def _fifo(path):
    os.mkfifo(path)


def _socket(path):
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(path)
    listener.close()


def _sparse(size):
    def make(path):
        with open(path, "wb") as f:
            f.truncate(size)
    return make


def _long_line(path):
    with open(path, "w") as f:
        f.write("name,weight\n" + "a" * 5000 + ",1\n")


# (what, how it is made at the path, the cause)
FAULTS = [
    ("missing", _missing, "no such file or directory"),
    ("unreadable", _unreadable, "permission denied"),
    ("a loop of links", lambda path: os.symlink(os.path.basename(path), path), "too many levels of symbolic links"),
    ("a folder", os.mkdir, "not a regular file (a folder)"),
    ("a FIFO", _fifo, "not a regular file (a FIFO)"),
    ("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path), "not a regular file (a device)"),
    ("a socket", _socket, "not a regular file (a socket)"),
    ("2 GB of one line", _sparse(2 << 30), "larger than 256 MiB, the most a file may hold"),
    ("200 MB of one line", _sparse(200 << 20), "line 1: longer than 4,096 bytes"),
    ("a line of 5,000 bytes", _long_line, "line 2: longer than 4,096 bytes"),
]


def good_folder(parent, name="good", **changes):
    """A folder of GOOD's files under `parent`, with `changes` (a name's text, or None for no file)."""
    where = os.path.join(parent, name)
    os.mkdir(where)
    for file, text in {**GOOD, **changes}.items():
        if text is not None:
            with open(os.path.join(where, file), "w", encoding="utf-8", newline="") as f:
                f.write(text)
    return where


def faulty_folders(parent):
    """[(what, folder, the whole message after the folder's name: "streets.csv: ...")], each made
    under `parent`."""
    made = []
    for i, (what, make, cause) in enumerate(FAULTS):
        where = good_folder(parent, f"fault{i}", **{"streets.csv": None})
        make(os.path.join(where, "streets.csv"))
        made.append((what, where, "streets.csv" + (" " if cause.startswith("line ") else ": ") + cause))
    return made


def without_dac_override(argv):
    """The command as it is for a user, or, for root, without the capabilities that read any file
    whatever its mode (so that an unreadable file is unreadable)."""
    if os.geteuid() != 0:
        return list(argv)
    return [shutil.which("setpriv"), "--bounding-set=-dac_override,-dac_read_search", *argv]


class Folders:
    """A temporary folder holding faulty_folders(), removed when the `with` ends."""

    def __enter__(self):
        self.parent = tempfile.mkdtemp()
        return faulty_folders(self.parent)

    def __exit__(self, *exc):
        shutil.rmtree(self.parent)
