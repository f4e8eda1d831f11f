"""The Windows release as it ships, read from the Windows build tree
(--windows-build-dir) without running it: the programs import only
Windows' own DLLs, the program carries its version resource and its
manifest, and the zip and the installer, built again in a second tree in
another folder, are the same to the bit (the package suite's comparison)."""

import re
import xml.etree.ElementTree as ElementTree
import zipfile
from pathlib import Path

import pytest

import desktop_driver as ds
import packaging_steps as steps

OBJDUMP = "x86_64-w64-mingw32-objdump"
# A DLL of the toolchain (libgcc, libstdc++, winpthread) or of Qt would have
# to ship beside the exe: Windows has none of them.
NOT_WINDOWS = re.compile(r"^(lib|qt[0-9])|gcc|stdc|winpthread", re.IGNORECASE)

DESCRIPTION = "QOT 2009 (справочник по математике)"
MANIFEST = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
WINDOWS_SETTINGS = {2005: "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                    2016: "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                    2019: "http://schemas.microsoft.com/SMI/2019/WindowsSettings"}
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


class Release:
    """The release files of a Windows build tree, by the tree's version."""

    def __init__(self, tree):
        self.tree = tree
        self.version = ds.cache_value(tree, "CMAKE_PROJECT_VERSION")
        self.publisher = ds.cache_value(tree, "QOT_PUBLISHER")
        if not self.version:
            pytest.fail(f"the CMake cache of {tree} holds no project version (configure it again)", pytrace=False)

    def file(self, kind):
        names = {"zip": f"qot2009-{self.version}-win64.zip", "installer": f"qot2009-{self.version}-win64-setup.exe"}
        path = self.tree / names[kind]
        if not path.is_file():
            pytest.fail(f"{path} is missing (cmake --build --preset windows builds it)", pytrace=False)
        return path


@pytest.fixture(scope="module")
def release(windows_build):
    return Release(windows_build)


@pytest.fixture(scope="module")
def scratch(windows_build):
    """This file's scratch folder in the Windows tree, new for each run."""
    return steps.fresh_dir(windows_build / "tests" / "release")


@pytest.fixture(scope="module")
def shipped_exe(release, scratch):
    """qot2009.exe as the zip holds it."""
    with zipfile.ZipFile(release.file("zip")) as archive:
        data = archive.read("qot2009.exe")
    path = scratch / "qot2009.exe"
    path.write_bytes(data)
    return path


def imports(path):
    """The DLLs the PE file PATH names in its import table."""
    dump = steps.output_of([OBJDUMP, "-p", path])
    return sorted(re.findall(r"^\s*DLL Name: (\S+)", dump, re.MULTILINE), key=str.lower)


@pytest.mark.parametrize("which", ["program", "installer"])
def test_imports_only_windows_own_dlls(which, shipped_exe, release):
    path = shipped_exe if which == "program" else release.file("installer")
    dlls = imports(path)
    assert "kernel32.dll" in [dll.lower() for dll in dlls], f"{path.name}: no import table read: {dlls}"
    foreign = [dll for dll in dlls if NOT_WINDOWS.search(dll)]
    assert not foreign, f"{path.name} needs {foreign}, which Windows does not have (imports: {dlls})"


def version_string(data, key):
    """The value of KEY in the exe's version resource: the String block whose
    UTF-16 name is KEY (wLength, wValueLength in characters, wType 1 for
    text, the name, padding to 32 bits, the value), or None."""
    name = key.encode("utf-16-le") + b"\0\0"
    for found in re.finditer(re.escape(name), data):
        start = found.start() - 6
        if start < 0 or start % 4:
            continue
        length, value_length, kind = (int.from_bytes(data[start + i:start + i + 2], "little") for i in (0, 2, 4))
        if kind != 1 or value_length == 0:
            continue
        value = (found.end() + 3) & ~3
        text = data[value:value + 2 * value_length].decode("utf-16-le").rstrip("\0")
        if value + 2 * value_length <= start + length:
            return text
    return None


@pytest.mark.parametrize("key, expected", [
    ("FileDescription", DESCRIPTION),
    ("ProductName", "QOT 2009"),
    ("OriginalFilename", "qot2009.exe"),
    ("FileVersion", "{version}"),
    ("ProductVersion", "{version}"),
    ("CompanyName", "{publisher}"),
])
def test_version_resource(key, expected, shipped_exe, release):
    expected = expected.format(version=release.version, publisher=release.publisher)
    assert version_string(shipped_exe.read_bytes(), key) == expected


def manifest(data):
    """The application manifest the exe carries, parsed."""
    found = re.search(rb"<\?xml[^>]*\?>\s*<assembly .*?</assembly>", data, re.DOTALL)
    assert found, "the exe carries no application manifest"
    return ElementTree.fromstring(found[0])


@pytest.mark.parametrize("what, path, attribute, expected", [
    ("per-monitor DPI awareness v2", f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings/"
     f"{{{WINDOWS_SETTINGS[2016]}}}dpiAwareness", None, "PerMonitorV2"),
    ("per-monitor DPI awareness before 1607", f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings/"
     f"{{{WINDOWS_SETTINGS[2005]}}}dpiAware", None, "true/pm"),
    ("UTF-8 as the code page", f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings/"
     f"{{{WINDOWS_SETTINGS[2019]}}}activeCodePage", None, "UTF-8"),
    ("Windows 10 and 11 as supported", f"{{{COMPATIBILITY}}}compatibility/{{{COMPATIBILITY}}}application/"
     f"{{{COMPATIBILITY}}}supportedOS", "Id", WINDOWS_10_AND_11),
    ("no administrator rights asked", f"{{{ASM_V3}}}trustInfo/{{{ASM_V3}}}security/"
     f"{{{ASM_V3}}}requestedPrivileges/{{{ASM_V3}}}requestedExecutionLevel", "level", "asInvoker"),
    ("the 64-bit program's identity", f"{{{MANIFEST}}}assemblyIdentity", "processorArchitecture", "amd64"),
])
def test_manifest(what, path, attribute, expected, shipped_exe):
    element = manifest(shipped_exe.read_bytes()).find(path)
    assert element is not None, f"the manifest says nothing of {what}"
    value = element.text if attribute is None else element.get(attribute)
    assert (value or "").strip() == expected, f"{what}: {value!r}"


@pytest.fixture(scope="module")
def second_tree(windows_build, source_dir, scratch):
    """The zip and the installer built again, in a Windows tree of its own
    in another folder, against the same Qt."""
    again = scratch / "again"
    qt = ds.cache_value(windows_build, "QOT_WINDOWS_QT")
    steps.run(["cmake", "--preset", "windows", "-B", again, "-DBUILD_TESTING=OFF", f"-DQOT_WINDOWS_QT={qt}"],
              cwd=source_dir, log=scratch / "again.configure.log")
    steps.run(["cmake", "--build", again, "--target", "windows_zip", "windows_installer"],
              log=scratch / "again.build.log")
    return Release(again)


def zip_members(path):
    """Each member of the zip: its checksum, name, time, attributes and method."""
    with zipfile.ZipFile(path) as archive:
        return [f"{line}  {info.date_time} {info.external_attr:#o} {info.compress_type}"
                for info, line in ((info, steps.digest_lines([(info.filename, archive.read(info))])[0])
                                   for info in archive.infolist())]


@pytest.mark.parametrize("kind, members", [("zip", zip_members), ("installer", steps.block_digests)])
def test_two_trees_build_the_same_bits(kind, members, release, second_tree):
    first, second = release.file(kind), second_tree.file(kind)
    digest = steps.require_identical(first, second, members)
    print(f"{first.name}: {first.stat().st_size} bytes, the same from {first.parent} and {second.parent} "
          f"({digest[:16]}…)")
