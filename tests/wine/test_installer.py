"""The Windows installer (--windows-installer) as a user meets it under Wine,
in a fresh prefix of its own: a silent install for the current user, the
Start-menu shortcut and the program started through it, the uninstaller's
registration, an update over an older version, and a silent uninstall that
leaves the prefix's files and the user's registry hive as they were; then,
each in a fresh prefix of its own, what users' machines and stale
registrations bring: folders and files that cannot be written, the program
running, a registered folder that is not the program's.

What is not the installer's own is kept out or ignored, each for its
reason. Wine's menu builder (winemenubuilder.exe), which mirrors every
Start-menu shortcut into the Linux desktop's menus (files in $HOME, values
under HKCU\\Software\\Wine\\MenuFiles), is turned off: it is no part of
Windows. The uninstall key's parent, which Windows always has and a fresh
prefix lacks, is made before the first snapshot. Prefix.left_behind
ignores Wine's volatile keys (WINE_VOLATILE) and the empty folder in the
user's Temp folder that the uninstaller's temporary copy ran from: the
copy cannot delete itself and has Windows delete it and its folder at the
next restart, the folder first, which fails while the copy is in it, so
the empty folder stays after the restart on Windows as under Wine."""

import itertools
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path, PureWindowsPath
from types import SimpleNamespace

import pytest

import desktop_driver as ds
import wine_session
from make_installer import nsis_string

SOURCE_DIR = Path(__file__).resolve().parents[2]
MAKE_INSTALLER = SOURCE_DIR / "tools" / "make_installer.py"
ICON = SOURCE_DIR / "pkg" / "icons" / "ru.qot2009.Stepeni.ico"

UNINSTALL = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall"
KEY = UNINSTALL + r"\qot2009"
SHORTCUT = "Степени чисел.lnk"
DISPLAY_NAME = "QOT 2009 (справочник по математике)"
UNINSTALLER = "uninstall.exe"
# What the install writes beside the program: that the folder is ours.
MARKER = "qot2009-install.ini"
# Wine's volatile branch of the user's hive (win32u's sysparams.c): the
# system parameters a program sets for the session only, kept for the
# wineserver's life and never saved to user.reg. The program started
# through the shortcut leaves its mouse parameters there.
WINE_VOLATILE = r"HKEY_CURRENT_USER\Software\Wine\Temporary System Parameters"

# An install decompresses about 20 MB under Wine: 16 s idle.
INSTALL_SECONDS = 240


# ---- The prefix --------------------------------------------------------------------

class Prefix:
    """A fresh Wine prefix on the desktop's display, with what the tests ask
    of it: Windows programs run to their end, its files, the user's hive."""

    def __init__(self, desktop, folder="installer-prefix"):
        self.session = desktop.session
        self.server = desktop.server
        self.wm = desktop.wm
        self.immutable = []
        self.wine = wine_session.Wine(desktop.session, desktop.server, folder=folder,
                                      overrides=("winemenubuilder.exe=d",))
        # Windows always has this key; a fresh Wine prefix has it only once
        # something has written below it.
        self.wine.run("reg", "add", UNINSTALL, "/f")
        self.local_app_data = PureWindowsPath(self.wine.run("cmd", "/c", "echo %LOCALAPPDATA%").strip())
        self.start_menu = PureWindowsPath(self.wine.run("cmd", "/c", "echo %APPDATA%").strip(),
                                          r"Microsoft\Windows\Start Menu\Programs")
        self.temp = PureWindowsPath(self.wine.run("cmd", "/c", "echo %TEMP%").strip())
        self.profile = PureWindowsPath(self.wine.run("cmd", "/c", "echo %USERPROFILE%").strip())
        self.default_folder = self.local_app_data / "Programs" / "QOT 2009"

    def unix(self, path):
        """The prefix's file for the Windows PATH on drive C."""
        path = PureWindowsPath(path)
        assert path.drive.upper() == "C:", path
        return self.wine.prefix.joinpath("drive_c", *path.parts[1:])

    def files(self):
        """Every file and folder of drive C, as paths relative to it."""
        root = self.wine.prefix / "drive_c"
        return {path.relative_to(root).as_posix() for path in root.rglob("*")}

    def hive(self):
        """The current user's registry: {key: {value name: data as exported}}."""
        exported = self.wine.prefix / "drive_c" / "hive.reg"
        self.wine.run("reg", "export", "HKEY_CURRENT_USER", r"C:\hive.reg", "/y")
        try:
            return parse_reg(exported.read_bytes().decode("utf-16"))
        finally:
            exported.unlink()

    def snapshot(self):
        return self.files(), self.hive()

    def processes_naming(self, text):
        """Command lines of the prefix's processes that name TEXT."""
        found = []
        for pid, prefix in wine_session.wine_processes():
            if prefix != self.wine.prefix:
                continue
            try:
                line = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode("utf-8", "replace")
            except OSError:
                continue
            if text.lower() in line.lower():
                found.append(line)
        return found

    def run_command_line(self, line):
        """Runs the Windows command LINE to its end, exactly as written (wine64
        would quote an argument holding a blank, and an NSIS program reads
        /D= and _?= only unquoted), through a small program made for it: its
        exit status."""
        runner = nsis_program(self.session.path(f"run-{next(RUNNERS)}.exe"),
                              "ClearErrors", f"ExecWait {nsis_string(line)} $0",
                              "IfErrors 0 +3", "SetErrorLevel 255", "Quit", "SetErrorLevel $0")
        process = self.session.spawn([wine_session.LOADER, runner], env=self.wine.env)
        try:
            return process.wait(INSTALL_SECONDS)
        finally:
            self.wine.adopt_processes()

    def install_status(self, installer, *options):
        """The installer run silently with OPTIONS (/D=FOLDER as is, blanks
        and all): its exit status."""
        # Wine's drive Z: is the Unix root.
        program = PureWindowsPath("Z:\\", *Path(installer).parts[1:])
        return self.run_command_line(" ".join([f'"{program}" /S', *options]))

    def install(self, installer, *options):
        status = self.install_status(installer, *options)
        assert status == 0, f"the install ({' '.join(options)}) ended with status {status}"

    def uninstall_in_place_status(self, folder):
        """The uninstaller of FOLDER run silently in place (_?=), as an
        installer runs an installed version's, to its end: its exit status.
        (The registered command returns at once, leaving the work to its
        copy.)"""
        return self.run_command_line(f'"{folder / UNINSTALLER}" /S _?={folder}')

    def make_immutable(self, path):
        """The file or folder PATH can be neither changed nor removed, even
        by root (chattr +i), until the prefix is closed."""
        unix = self.unix(path)
        subprocess.run(["chattr", "+i", str(unix)], check=True)
        self.immutable.append(unix)

    def make_mutable(self, path):
        unix = self.unix(path)
        subprocess.run(["chattr", "-i", str(unix)], check=True)
        self.immutable.remove(unix)

    def uninstall(self):
        """The registered quiet uninstall, as Settings runs it, to its end:
        the uninstaller starts a copy of itself from the user's Temp folder
        and returns at once; the copy names the install folder (_?=) until
        it ends."""
        values = self.hive()[KEY]
        copy = "_?=" + values["InstallLocation"]
        command = values["QuietUninstallString"]
        program, separator, arguments = command[1:].partition('" ')
        assert command.startswith('"') and separator, f"QuietUninstallString is {command!r}"
        self.wine.run(program, *arguments.split(), seconds=INSTALL_SECONDS)
        assert ds.poll(lambda: not self.processes_naming(copy), INSTALL_SECONDS), \
            f"the uninstall still runs: {self.processes_naming(copy)}"
        # What the copy could not delete while it ran (itself) Windows
        # deletes at the next restart, as Wine's restart does.
        self.wine.run("wineboot", "--restart")

    def left_behind(self, before, after):
        """What AFTER (a snapshot) holds beyond BEFORE, the other way round,
        and the keys of the hive that differ. Ignored: empty folders in the
        user's Temp folder, which the uninstaller's copy ran from (it
        schedules the folder's removal at restart before its own, so the
        folder stays), and Wine's volatile keys (WINE_VOLATILE)."""
        files_before, hive_before = before
        files_after, hive_after = after
        temp = self.unix(self.temp)

        def ignored(path):
            path = self.wine.prefix / "drive_c" / path
            return path.parent == temp and path.is_dir() and not any(path.iterdir())

        added = {path for path in files_after - files_before if not ignored(path)}
        hive_changes = {key for key in hive_before.keys() | hive_after.keys()
                        if hive_before.get(key) != hive_after.get(key) and not key.startswith(WINE_VOLATILE)}
        return sorted(added), sorted(files_before - files_after), sorted(hive_changes)

    def close(self):
        for path in reversed(self.immutable):
            subprocess.run(["chattr", "-i", str(path)], check=False)
        self.wine.close()


RUNNERS = itertools.count()


def nsis_program(path, *section):
    """A small silent Windows program at PATH, made with makensis, that does
    the NSIS lines SECTION."""
    with tempfile.TemporaryDirectory() as scratch:
        script = Path(scratch) / "program.nsi"
        script.write_text("\n".join(["Unicode true", "Target amd64-unicode", "RequestExecutionLevel user",
                                     "SilentInstall silent", f"OutFile {nsis_string(str(path))}",
                                     "Section", *section, "SectionEnd"]) + "\n", encoding="utf-8")
        subprocess.run(["makensis", "-V1", "-INPUTCHARSET", "UTF8", str(script)], check=True, timeout=120)
    return path


def parse_reg(text):
    """The keys and values of a .reg export (REGEDIT5): strings unquoted,
    other data as written, continuation lines joined."""
    keys = {}
    values = None
    for line in text.replace("\\\r\n", "").replace("\\\n", "").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            values = keys.setdefault(line[1:-1], {})
        elif values is not None and line.startswith(("@=", '"')):
            name, data = split_value(line)
            values[name] = data
    return keys


def split_value(line):
    """NAME=DATA of a .reg line: (name, data), a string's data unquoted."""
    if line.startswith("@="):
        name, data = "", line[2:]
    else:
        end = 1
        while line[end] != '"':
            end += 2 if line[end] == "\\" else 1
        name, data = unescape(line[1:end]), line[end + 2:]
    if data.startswith('"') and data.endswith('"'):
        data = unescape(data[1:-1])
    return name, data


def unescape(text):
    return text.replace('\\"', '"').replace("\\\\", "\\")


def lnk_target(data):
    """(target path, icon location) of a Shell Link (.lnk) file's bytes: the
    target from its LinkInfo's local base path (the Unicode one where
    given), the icon from its string data, as [MS-SHLLINK] lays them out."""
    header_size, = struct.unpack_from("<I", data, 0)
    assert header_size == 0x4C and data[4:20] == bytes.fromhex("0114020000000000c000000000000046"), \
        "not a Shell Link"
    flags, = struct.unpack_from("<I", data, 0x14)
    has_id_list, has_link_info, unicode = flags & 0x1, flags & 0x2, flags & 0x80
    offset = header_size
    if has_id_list:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    assert has_link_info, "the link has no LinkInfo (no target path)"
    info = offset
    info_size, info_header, info_flags, _, base_offset = struct.unpack_from("<5I", data, info)
    assert info_flags & 0x1, "the link's target is not a local path"
    if info_header >= 0x24:
        unicode_offset, = struct.unpack_from("<I", data, info + 0x1C)
        target = utf16_string(data, info + unicode_offset)
    else:
        start = info + base_offset
        target = data[start:data.index(b"\0", start)].decode("latin-1")
    offset = info + info_size
    icon = None
    # NAME, RELATIVE_PATH, WORKING_DIR, ARGUMENTS, ICON_LOCATION: each a
    # count of characters and the characters, when its flag is set.
    for flag in (0x4, 0x8, 0x10, 0x20, 0x40):
        if not flags & flag:
            continue
        count, = struct.unpack_from("<H", data, offset)
        size = count * (2 if unicode else 1)
        text = data[offset + 2:offset + 2 + size].decode("utf-16-le" if unicode else "latin-1")
        offset += 2 + size
        if flag == 0x40:
            icon = text.rstrip("\0")  # Wine's shell counts the string's NUL too
    return target, icon


def utf16_string(data, start):
    """The NUL-terminated UTF-16 string at START of DATA."""
    end = start
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[start:end].decode("utf-16-le")


# ---- Fixtures ----------------------------------------------------------------------

@pytest.fixture(scope="module")
def prefix(desktop):
    prefix = Prefix(desktop)
    try:
        yield prefix
    finally:
        prefix.close()


@pytest.fixture(scope="module")
def release(windows_installer):
    """What the installer must install and register: the zip's members
    (name: bytes), beside it in its build tree, and that tree's version and
    publisher."""
    tree = windows_installer.parent
    version = ds.cache_value(tree, "CMAKE_PROJECT_VERSION")
    publisher = ds.cache_value(tree, "QOT_PUBLISHER")
    assert version and publisher, f"{tree} is not the installer's build tree"
    zip_path = tree / f"qot2009-{version}-win64.zip"
    if not zip_path.is_file():
        pytest.fail(f"{zip_path} is missing (build the windows-zip preset first)", pytrace=False)
    with zipfile.ZipFile(zip_path) as archive:
        members = {name: archive.read(name) for name in archive.namelist()}
    return dict(version=version, publisher=publisher, members=members)


@pytest.fixture(scope="module")
def installed(prefix, windows_installer):
    """The installer run silently once in the fresh prefix: the snapshot
    before it and the install folder (the prefix's own file)."""
    before = prefix.snapshot()
    prefix.install(windows_installer)
    return dict(before=before, folder=prefix.local_app_data / "Programs" / "QOT 2009")


def installed_files(prefix, folder):
    """Every file below FOLDER: {name with "/": bytes}."""
    root = prefix.unix(folder)
    return {path.relative_to(root).as_posix(): path.read_bytes() for path in root.rglob("*") if path.is_file()}


def our_shortcuts(prefix, before):
    """The Start-menu entries the install added (against BEFORE's files)."""
    menu = prefix.unix(prefix.start_menu).relative_to(prefix.wine.prefix / "drive_c").as_posix()
    return sorted(path for path in prefix.files() - before[0] if path.startswith(menu + "/"))


def assert_uninstall_leaves(prefix, before, users_own=(), keys=()):
    """The registered uninstall leaves the prefix as BEFORE (a snapshot)
    was, but for USERS_OWN (the prefix's files and folders the user added
    since) and the registry KEYS that differ."""
    prefix.uninstall()
    added, removed, hive = prefix.left_behind(before, prefix.snapshot())
    drive = prefix.wine.prefix / "drive_c"
    own = sorted(path.relative_to(drive).as_posix() for path in users_own)
    assert (added, removed, hive) == (own, [], sorted(keys)), \
        f"after the uninstall, files added {added} (the user's own: {own}), files removed {removed}, " \
        f"registry keys changed {hive}"


# ---- A fresh install ---------------------------------------------------------------

def test_installs_what_the_zip_holds(prefix, installed, release):
    files = installed_files(prefix, installed["folder"])
    assert UNINSTALLER in files, "no uninstaller in the install folder"
    assert MARKER in files, "no marker in the install folder"
    del files[UNINSTALLER], files[MARKER]
    assert sorted(files) == sorted(release["members"]), "the installed files are not the zip's members"
    differing = [name for name, data in files.items() if data != release["members"][name]]
    assert not differing, f"installed files that differ from the zip's: {differing}"


def test_installer_asks_for_no_administrator(windows_installer):
    # The manifest makensis writes: asInvoker for RequestExecutionLevel user.
    data = windows_installer.read_bytes()
    assert b'level="asInvoker"' in data, "the installer's manifest asks for more than the user's rights"


def test_shortcut_names_the_installed_exe(prefix, installed):
    assert our_shortcuts(prefix, installed["before"]) == [
        prefix.unix(prefix.start_menu / SHORTCUT).relative_to(prefix.wine.prefix / "drive_c").as_posix()]
    target, icon = lnk_target(prefix.unix(prefix.start_menu / SHORTCUT).read_bytes())
    exe = str(installed["folder"] / "qot2009.exe")
    assert target.lower() == exe.lower(), f"the shortcut starts {target!r}"
    assert icon is not None and icon.lower() == exe.lower(), f"the shortcut's icon is {icon!r}"


def assert_shortcut_starts(prefix, exe, layout):
    """Opening the shortcut (as the Start menu does: through the shell)
    shows the window of the program EXE."""
    prefix.wine.run("start", str(prefix.start_menu / SHORTCUT))
    assert_started_and_close(prefix, exe, layout, "after the shortcut was opened")


def assert_started_and_close(prefix, exe, layout, when):
    """The window of the program EXE, started by another program, is up
    (WHEN says after what); it is closed and the program ends."""
    def window():
        for candidate in prefix.server.windows():
            name = prefix.server.property(candidate, "_NET_WM_NAME")
            if name is not None and bytes(name).decode("utf-8", "replace") == layout.caption \
                    and prefix.server.viewable(candidate):
                return candidate
        return None

    shown = ds.poll(window, 60)
    assert shown is not None, f"no window {layout.caption!r} appeared {when}"
    try:
        assert prefix.processes_naming(exe), "the window is not the installed program's"
    finally:
        prefix.server.close_window(shown)
        assert ds.poll(lambda: not prefix.processes_naming(exe), 30), "the program did not end when closed"


def test_shortcut_starts_the_program(prefix, installed, layout):
    assert_shortcut_starts(prefix, str(installed["folder"] / "qot2009.exe"), layout)


def registered(prefix, folder, release):
    """The uninstall key's values as the install must have written them,
    .reg-exported; EstimatedSize apart."""
    uninstaller = str(folder / UNINSTALLER)
    return {"DisplayName": DISPLAY_NAME,
            "DisplayVersion": release["version"],
            "Publisher": release["publisher"],
            "DisplayIcon": str(folder / "qot2009.exe"),
            "InstallLocation": str(folder),
            "UninstallString": f'"{uninstaller}"',
            "QuietUninstallString": f'"{uninstaller}" /S',
            "NoModify": "dword:00000001",
            "NoRepair": "dword:00000001"}


def assert_registered(prefix, folder, release):
    values = prefix.hive().get(KEY)
    assert values is not None, f"no {KEY}"
    size = values.pop("EstimatedSize", None)
    assert values == registered(prefix, folder, release)
    # KiB of what is installed, the uninstaller too.
    kib = sum(len(data) for data in installed_files(prefix, folder).values()) / 1024
    assert size is not None and size.startswith("dword:"), f"EstimatedSize is {size!r}"
    assert int(kib) <= int(size[len("dword:"):], 16) <= int(kib) + 1, f"EstimatedSize {size} for {kib:.1f} KiB"


def test_uninstaller_is_registered_for_the_user(prefix, installed, release):
    assert_registered(prefix, installed["folder"], release)


def test_silent_uninstall_leaves_nothing(prefix, installed):
    assert_uninstall_leaves(prefix, installed["before"])


# ---- An update ---------------------------------------------------------------------

@pytest.fixture(scope="module")
def older_installer(desktop, release):
    """An installer of version 0.9.0 whose files the current one partly does
    not ship (a folder of its own among them), and what it installs."""
    folder = desktop.session.path("older")
    folder.mkdir()
    members = {"qot2009.exe": b"MZ the older program", "README.txt": "Старая версия\n".encode(),
               "licenses/older.txt": b"a licence the current version does not ship\n",
               "older/notes.txt": b"a folder the current version does not have\n"}
    arguments = []
    for name, data in members.items():
        path = folder / name.replace("/", "-")
        path.write_bytes(data)
        arguments.append(f"{name}={path}")
    return make_older_installer(folder, release, arguments), members


def make_older_installer(folder, release, members):
    """The installer of version 0.9.0 in FOLDER that installs MEMBERS
    (NAME=PATH)."""
    installer = folder / "qot2009-0.9.0-win64-setup.exe"
    subprocess.run([sys.executable, str(MAKE_INSTALLER), "--version", "0.9.0", "--publisher", release["publisher"],
                    "--icon", str(ICON), str(installer), *members], check=True, timeout=240)
    return installer


@pytest.fixture(scope="module")
def older_release_installer(desktop, release):
    """An installer of version 0.9.0 that installs the release's files: an
    older version whose program runs."""
    folder = desktop.session.path("older-release")
    arguments = []
    for name, data in release["members"].items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        arguments.append(f"{name}={path}")
    return make_older_installer(folder, release, arguments)


def test_update_replaces_the_older_version(prefix, windows_installer, older_installer, release):
    installer, older_members = older_installer
    before = prefix.snapshot()
    folder = prefix.local_app_data / "Programs" / "QOT 2009"
    prefix.install(installer)
    assert sorted(installed_files(prefix, folder)) == sorted([*older_members, UNINSTALLER, MARKER]), \
        "the older version did not install as made"
    assert prefix.hive()[KEY]["DisplayVersion"] == "0.9.0"

    prefix.install(windows_installer)
    files = installed_files(prefix, folder)
    ours = {*release["members"], UNINSTALLER, MARKER}
    assert sorted(files) == sorted(ours), \
        f"after the update the install folder holds {sorted(set(files) - ours)} beyond the release"
    assert files["qot2009.exe"] == release["members"]["qot2009.exe"]
    assert not prefix.unix(folder / "older").exists(), "the older version's own folder is left"
    assert_registered(prefix, folder, release)
    assert len(our_shortcuts(prefix, before)) == 1, f"shortcuts: {our_shortcuts(prefix, before)}"
    assert_uninstall_leaves(prefix, before)


# ---- A folder of the user's choice -------------------------------------------------

def test_uninstall_keeps_what_is_not_its_own(prefix, windows_installer, release):
    # A folder the user made, with a Cyrillic name, and a file the user put
    # into the install folder: both stay.
    parent = PureWindowsPath(r"C:\Программы")
    prefix.unix(parent).mkdir()
    before = prefix.snapshot()
    folder = parent / "Степени"
    prefix.install(windows_installer, f"/D={folder}")
    assert_registered(prefix, folder, release)
    # The shortcut is not followed here: Wine writes and resolves a link's
    # target through the ANSI code page only, which under its default
    # locale has no Cyrillic (the default folder's shortcut is checked).
    notes = prefix.unix(folder / "заметки.txt")
    notes.write_text("мои заметки\n", encoding="utf-8")
    assert_uninstall_leaves(prefix, before, users_own=(notes.parent, notes))


# ---- Failures, and what is not the installer's own ---------------------------------
# What users' machines and stale registrations bring, each in a fresh prefix.
# The exit codes are README's: 2 a file could not be written, 3 the program
# runs from the folder, 4 the folder holds files that are not the program's.

PREFIXES = itertools.count()


@pytest.fixture
def fresh_prefix(desktop):
    prefix = Prefix(desktop, folder=f"installer-prefix-{next(PREFIXES)}")
    try:
        yield prefix
    finally:
        prefix.close()
        shutil.rmtree(prefix.wine.prefix, ignore_errors=True)  # about 700 MB


def assert_refused(prefix, run, status, what):
    """RUN() ends with STATUS and changes no file and no registry key."""
    before = prefix.snapshot()
    ended = run()
    added, removed, hive = prefix.left_behind(before, prefix.snapshot())
    assert ended == status, f"{what} ended with status {ended}, not {status}"
    assert (added, removed, hive) == ([], [], []), \
        f"{what} changed: files added {added}, files removed {removed}, registry keys {hive}"


def assert_installed(prefix, folder, release):
    """The release installed whole into FOLDER and registered there."""
    files = installed_files(prefix, folder)
    ours = {**release["members"], UNINSTALLER: files.get(UNINSTALLER), MARKER: files.get(MARKER)}
    assert files == ours, f"{folder} holds {sorted(files)}, not the release"
    assert_registered(prefix, folder, release)


def users_files(prefix, folder, names):
    return {name: prefix.unix(folder / name).read_text(encoding="utf-8") for name in names}


def case_install_folder_not_creatable(ctx):
    # An immutable folder: root ignores a folder's permissions.
    parent = ctx.prefix.local_app_data / "Programs"
    ctx.prefix.unix(parent).mkdir()
    ctx.prefix.make_immutable(parent)
    assert_refused(ctx.prefix, lambda: ctx.prefix.install_status(ctx.installer), 2,
                   "an install whose folder cannot be made")


def case_installed_exe_locked(ctx):
    older, _ = ctx.older
    ctx.prefix.install(older)
    ctx.prefix.make_immutable(ctx.prefix.default_folder / "qot2009.exe")
    assert_refused(ctx.prefix, lambda: ctx.prefix.install_status(ctx.installer), 3,
                   "an update over an exe that cannot be replaced")


def case_start_menu_not_writable(ctx):
    # The shortcut is made after every file: they go with it.
    ctx.prefix.make_immutable(ctx.prefix.start_menu)
    assert_refused(ctx.prefix, lambda: ctx.prefix.install_status(ctx.installer), 2,
                   "an install whose shortcut cannot be made")


def case_installed_file_locked_at_uninstall(ctx):
    prefix = ctx.prefix
    before = prefix.snapshot()
    prefix.install(ctx.installer)
    readme = prefix.default_folder / "README.txt"
    prefix.make_immutable(readme)
    status = prefix.uninstall_in_place_status(prefix.default_folder)
    assert status == 2, f"an uninstall that could not remove a file ended with status {status}"
    left = sorted(installed_files(prefix, prefix.default_folder))
    assert left == sorted(["README.txt", UNINSTALLER, MARKER]), f"the uninstall left {left}"
    values = prefix.hive().get(KEY, {})
    values.pop("EstimatedSize", None)
    assert values == registered(prefix, prefix.default_folder, ctx.release), "the registration went or changed"
    assert prefix.unix(prefix.start_menu / SHORTCUT).is_file(), "the shortcut went while the program stays"
    # Once the file can go, the registered uninstall removes the rest.
    prefix.make_mutable(readme)
    assert_uninstall_leaves(prefix, before)


def case_program_running(ctx):
    prefix = ctx.prefix
    before = prefix.snapshot()
    prefix.install(ctx.installer)
    layout = ctx.request.getfixturevalue("layout")
    app = prefix.wine.start(prefix.server, prefix.wm, layout, prefix.unix(prefix.default_folder / "qot2009.exe"))
    try:
        assert_refused(prefix, lambda: prefix.install_status(ctx.installer), 3,
                       "an install over the running program")
        assert_refused(prefix, lambda: prefix.uninstall_in_place_status(prefix.default_folder), 3,
                       "an uninstall of the running program")
        # As Settings runs it (its status is its copy's, unseen): nothing changes.
        assert_uninstall_leaves(prefix, prefix.snapshot())
    finally:
        app.close()
    # Closed, the same uninstall removes it whole.
    assert_uninstall_leaves(prefix, before)


def press_in(prefix, window, key):
    """KEY pressed once WINDOW (a Windows program's) has the focus."""
    assert ds.poll(lambda: prefix.server.active_window() == window.id, 30), \
        f"the window {window.id:#x} did not get the focus"
    prefix.server.input.key(key)


def case_program_running_answered(ctx):
    # Interactive: asked to close the program, the user closes it and
    # answers «Повтор»; the update then goes through whole.
    prefix = ctx.prefix
    prefix.install(ctx.request.getfixturevalue("older_release_installer"))
    layout = ctx.request.getfixturevalue("layout")
    exe = prefix.default_folder / "qot2009.exe"
    app = prefix.wine.start(prefix.server, prefix.wm, layout, prefix.unix(exe))
    before = prefix.snapshot()
    installer = prefix.session.spawn([wine_session.LOADER, ctx.installer], env=prefix.wine.env)
    try:
        def windows():
            return prefix.server.windows_of([installer.pid]) or None

        pages = ds.poll(windows, 60)
        assert pages, "the installer showed no window"
        press_in(prefix, pages[0], "Return")  # «Установить» on the folder page
        question = ds.poll(lambda: [w for w in windows() or () if w not in pages] or None, 60)
        assert question, "the installer did not ask to close the running program"
        # The installer's own working files in Temp go when it ends.
        added, removed, hive = prefix.left_behind(before, prefix.snapshot())
        temp = prefix.unix(prefix.temp).relative_to(prefix.wine.prefix / "drive_c").as_posix()
        added = [path for path in added if not path.startswith(temp + "/")]
        assert (added, removed, hive) == ([], [], []), \
            f"before asking, the installer changed: files added {added}, files removed {removed}, keys {hive}"
        app.close()
        press_in(prefix, question[0], "Return")  # «Повтор»
        assert ds.poll(lambda: prefix.hive().get(KEY, {}).get("DisplayVersion") == ctx.release["version"],
                       INSTALL_SECONDS), "the update did not go through after «Повтор»"
        # The last page: «Готово», with the program to be started ticked.
        def ended_on_last_page():
            if installer.poll() is not None:
                return True
            if prefix.server.active_window() == pages[0].id:
                prefix.server.input.key("Return")
            return False

        assert ds.poll(ended_on_last_page, 60, interval=2), "the installer did not end on its last page"
        assert installer.returncode == 0
    finally:
        if app.alive():
            app.close()
        if installer.poll() is None:
            prefix.session.stop(installer)
        prefix.wine.adopt_processes()
    assert_started_and_close(prefix, str(exe), layout, "when the installer ended")
    assert_installed(prefix, prefix.default_folder, ctx.release)


def case_registered_folder_of_another_program(ctx):
    prefix = ctx.prefix
    other = PureWindowsPath(r"C:\Другая программа")
    prefix.unix(other).mkdir()
    # A stand-in for its uninstaller that leaves a note when it runs.
    nsis_program(prefix.unix(other / UNINSTALLER), r'FileOpen $0 "$EXEDIR\ran.txt" w', "FileClose $0")
    prefix.unix(other / "README.txt").write_text("Другая программа\n", encoding="utf-8")
    theirs = installed_files(prefix, other)
    prefix.wine.registry_add(KEY, "InstallLocation", "REG_SZ", str(other))
    assert prefix.install_status(ctx.installer) == 0
    assert installed_files(prefix, other) == theirs, \
        "the other program's folder changed (its uninstaller ran, or its files were replaced)"
    assert_installed(prefix, prefix.default_folder, ctx.release)


def case_registered_folder_is_the_profile(ctx):
    prefix = ctx.prefix
    own = {"README.txt": "мой README\n", "LICENSE.txt": "моя лицензия\n"}
    for name, text in own.items():
        prefix.unix(prefix.profile / name).write_text(text, encoding="utf-8")
    prefix.wine.registry_add(KEY, "InstallLocation", "REG_SZ", str(prefix.profile))
    before = prefix.snapshot()
    assert prefix.install_status(ctx.installer) == 0
    assert users_files(prefix, prefix.profile, own) == own, "the install changed the user's files"
    assert_installed(prefix, prefix.default_folder, ctx.release)

    # The stale key went with the install that replaced it.
    assert_uninstall_leaves(prefix, before, keys=[KEY])
    assert users_files(prefix, prefix.profile, own) == own, "the uninstall changed the user's files"


def case_install_folder_of_the_users(ctx):
    prefix = ctx.prefix
    own = {"README.txt": "мой README\n"}
    prefix.unix(prefix.profile / "README.txt").write_text(own["README.txt"], encoding="utf-8")
    assert_refused(prefix, lambda: prefix.install_status(ctx.installer, f"/D={prefix.profile}"), 4,
                   "an install into the user's own folder")
    assert users_files(prefix, prefix.profile, own) == own


def case_install_folder_too_long(ctx):
    folder = "C:\\" + "\\".join(["Ж" * 100] * 4) + "\\Ещё"
    assert len(folder) == 410
    assert_refused(ctx.prefix, lambda: ctx.prefix.install_status(ctx.installer, f"/D={folder}"), 2,
                   "an install into a folder too long for its files")


def case_parents_made_for_the_folder(ctx):
    prefix = ctx.prefix
    parent = PureWindowsPath(r"C:\Мои программы")
    folder = parent / "Степени чисел"
    before = prefix.snapshot()
    prefix.install(ctx.installer, f"/D={folder}")
    assert_registered(prefix, folder, ctx.release)
    assert_uninstall_leaves(prefix, before)

    # A file the user put beside the install keeps the parent.
    prefix.install(ctx.installer, f"/D={folder}")
    notes = prefix.unix(parent / "заметки.txt")
    notes.write_text("мои заметки\n", encoding="utf-8")
    assert_uninstall_leaves(prefix, before, users_own=(notes.parent, notes))


@pytest.mark.parametrize("case", [
    pytest.param(case_install_folder_not_creatable, id="install-folder-not-creatable"),
    pytest.param(case_installed_exe_locked, id="installed-exe-locked"),
    pytest.param(case_start_menu_not_writable, id="start-menu-not-writable"),
    pytest.param(case_installed_file_locked_at_uninstall, id="installed-file-locked-at-uninstall"),
    pytest.param(case_program_running, id="program-running"),
    pytest.param(case_program_running_answered, id="program-running-answered"),
    pytest.param(case_registered_folder_of_another_program, id="registered-folder-of-another-program"),
    pytest.param(case_registered_folder_is_the_profile, id="registered-folder-is-the-profile"),
    pytest.param(case_install_folder_of_the_users, id="install-folder-of-the-users"),
    pytest.param(case_install_folder_too_long, id="install-folder-too-long"),
    pytest.param(case_parents_made_for_the_folder, id="parents-made-for-the-folder"),
])
def test_changes_only_its_own(case, fresh_prefix, windows_installer, release, older_installer, request):
    case(SimpleNamespace(prefix=fresh_prefix, installer=windows_installer, release=release, older=older_installer,
                         request=request))
